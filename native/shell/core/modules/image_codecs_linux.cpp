// PNG through libpng's simplified reader and JPEG through libjpeg-turbo: maintained decoders
// that get the distribution's security fixes.
#include <png.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h uses FILE and size_t without including what declares them.
#include <jpeglib.h>

#include <string>

#include "image_codecs.hpp"

namespace trellis::modules {
namespace {

// ---------------------------------------------------------------------------------- PNG --

struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

Expected<DecodedImage> decodePng(std::span<const std::uint8_t> file) {
  PngImage png;
  if (png_image_begin_read_from_memory(&png.image, file.data(), file.size()) == 0) {
    return Error{png.image.message};
  }
  Expected<std::size_t> bytes = rgbaBufferSize(png.image.width, png.image.height);
  if (!bytes) return bytes.error();
  png.image.format = PNG_FORMAT_RGBA;
  DecodedImage decoded{png.image.width, png.image.height, std::vector<std::uint8_t>(*bytes)};
  if (png_image_finish_read(&png.image, nullptr, decoded.rgba.data(), 0, nullptr) == 0) {
    return Error{png.image.message};
  }
  return decoded;
}

// --------------------------------------------------------------------------------- JPEG --

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// the step that was running. The steps run in `guarded`, a frame with nothing to destroy, and
// every object they change lives in the caller, so the jump leaves nothing half-made.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf resume{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->resume, 1);
}

// Warnings (corrupt data the decoder works around) go nowhere: libjpeg would print them.
void ignoreMessage(j_common_ptr) {}

// A progressive file may repeat scans without end, each one a pass over the whole image; no
// honest file has this many.
constexpr int kMaxJpegScans = 500;

void limitScans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    std::snprintf(reinterpret_cast<JpegErrors*>(info->err)->message, JMSG_LENGTH_MAX,
                  "more than %d scans", kMaxJpegScans);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->resume, 1);
  }
}

struct JpegDecoder {
  JpegErrors errors;
  jpeg_progress_mgr progress{};
  jpeg_decompress_struct info{};
  bool created = false;
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

template <class Step>
bool guarded(JpegErrors& errors, Step step) {
  if (setjmp(errors.resume) != 0) return false;
  step();
  return true;
}

void readHeader(JpegDecoder& jpeg, std::span<const std::uint8_t> file) {
  jpeg_create_decompress(&jpeg.info);
  jpeg.created = true;
  jpeg_mem_src(&jpeg.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg.info.progress = &jpeg.progress;
  jpeg_read_header(&jpeg.info, TRUE);
  // libjpeg-turbo's own RGBA layout, alpha opaque; colour spaces it cannot convert (CMYK) fail
  // in jpeg_start_decompress.
  jpeg.info.out_color_space = JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&jpeg.info);
}

// `image` is sized for the output dimensions readHeader found, which jpeg_start_decompress keeps.
void readPixels(JpegDecoder& jpeg, DecodedImage& image) {
  jpeg_start_decompress(&jpeg.info);
  const std::size_t stride = std::size_t{image.width} * 4;
  while (jpeg.info.output_scanline < image.height) {
    JSAMPROW row = image.rgba.data() + jpeg.info.output_scanline * stride;
    jpeg_read_scanlines(&jpeg.info, &row, 1);
  }
  jpeg_finish_decompress(&jpeg.info);
}

Expected<DecodedImage> decodeJpeg(std::span<const std::uint8_t> file) {
  JpegDecoder jpeg;
  jpeg.info.err = jpeg_std_error(&jpeg.errors.manager);
  jpeg.errors.manager.error_exit = jumpBack;
  jpeg.errors.manager.output_message = ignoreMessage;
  jpeg.progress.progress_monitor = limitScans;

  if (!guarded(jpeg.errors, [&] { readHeader(jpeg, file); })) return Error{jpeg.errors.message};
  Expected<std::size_t> bytes = rgbaBufferSize(jpeg.info.output_width, jpeg.info.output_height);
  if (!bytes) return bytes.error();
  DecodedImage decoded{jpeg.info.output_width, jpeg.info.output_height,
                       std::vector<std::uint8_t>(*bytes)};
  if (!guarded(jpeg.errors, [&] { readPixels(jpeg, decoded); })) return Error{jpeg.errors.message};
  return decoded;
}

}  // namespace

Expected<DecodedImage> decodeWithSystemCodec(ImageFormat format,
                                             std::span<const std::uint8_t> file) {
  switch (format) {
    case ImageFormat::Png:
      return decodePng(file);
    case ImageFormat::Jpeg:
      return decodeJpeg(file);
  }
  return Error{"unknown format"};
}

}  // namespace trellis::modules
