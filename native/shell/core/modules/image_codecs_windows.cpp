// PNG and JPEG through the Windows Imaging Component, the system's decoders, which the system's
// updates keep patched. Only the decoder of the format the file's signature names is created,
// so the other codecs installed on the machine never see page bytes.
#include <wincodec.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "image_codecs.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {
namespace {

static_assert(kMaxEncodedImageBytes <= MAXDWORD && kMaxImageRgbaBytes <= UINT_MAX,
              "the imaging component takes sizes as 32-bit counts");

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComRef = std::unique_ptr<T, ComRelease>;

// Joins the calling thread to COM for one decode when it was not. A thread that already is
// (the window thread, or a multithreaded apartment: RPC_E_CHANGED_MODE) keeps its own.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

Error failed(std::string_view step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return Error{concat({step, " failed (", code, ")"})};
}

const GUID& containerOf(ImageFormat format) {
  return format == ImageFormat::Png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg;
}

}  // namespace

Expected<DecodedImage> decodeWithSystemCodec(ImageFormat format,
                                             std::span<const std::uint8_t> file) {
  const ComApartment apartment;

  IWICImagingFactory* rawFactory = nullptr;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&rawFactory));
  const ComRef<IWICImagingFactory> factory(rawFactory);
  if (FAILED(result)) return failed("starting the imaging component", result);

  IWICStream* rawStream = nullptr;
  result = factory->CreateStream(&rawStream);
  const ComRef<IWICStream> stream(rawStream);
  if (FAILED(result)) return failed("making a stream", result);
  // The decoder only reads; the interface takes a mutable pointer all the same. The caller caps
  // the size at kMaxEncodedImageBytes, far below DWORD's range.
  result =
      stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  if (FAILED(result)) return failed("reading the bytes", result);

  IWICBitmapDecoder* rawDecoder = nullptr;
  result = factory->CreateDecoder(containerOf(format), nullptr, &rawDecoder);
  const ComRef<IWICBitmapDecoder> decoder(rawDecoder);
  if (FAILED(result)) return failed("making the decoder", result);
  result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(result)) return failed("reading the header", result);

  IWICBitmapFrameDecode* rawFrame = nullptr;
  result = decoder->GetFrame(0, &rawFrame);
  const ComRef<IWICBitmapFrameDecode> frame(rawFrame);
  if (FAILED(result)) return failed("reading the image", result);
  UINT width = 0;
  UINT height = 0;
  result = frame->GetSize(&width, &height);
  if (FAILED(result)) return failed("reading the size", result);
  Expected<std::size_t> bytes = rgbaBufferSize(width, height);
  if (!bytes) return bytes.error();

  IWICFormatConverter* rawConverter = nullptr;
  result = factory->CreateFormatConverter(&rawConverter);
  const ComRef<IWICFormatConverter> converter(rawConverter);
  if (FAILED(result)) return failed("making the pixel converter", result);
  // Straight (not premultiplied) BGRA is the layout every system converter supports; the
  // channels are put in RGBA order below.
  result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(result)) return failed("converting the pixels", result);

  DecodedImage decoded{width, height, std::vector<std::uint8_t>(*bytes)};
  // Both fit UINT: the pixel limit keeps the buffer at 64 MiB.
  result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(decoded.rgba.size()),
                                 decoded.rgba.data());
  if (FAILED(result)) return failed("decoding the pixels", result);
  for (std::size_t i = 0; i < decoded.rgba.size(); i += 4) {
    std::swap(decoded.rgba[i], decoded.rgba[i + 2]);
  }
  return decoded;
}

}  // namespace trellis::modules
