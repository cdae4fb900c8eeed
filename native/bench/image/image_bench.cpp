// Cost of moving a 2048 x 2048 image through the image commands on the headless shell, each call
// posted as a page posts it (the message text the engine hands over, parsed and checked by the
// bridge): time and peak memory of `rgba` (the reply as the GTK backend sends it: the envelope
// serialised to text), of `from_bytes` with a PNG (sent as Base64, as a page sends bytes), and of
// the former reply, a JSON list of numbers, for comparison. Peak memory is what the call
// allocates through operator new above what was held before it (the posted text included),
// against the 16 MiB pixel buffer; allocations the C decoders make themselves with malloc
// (libpng's row and zlib state, some kilobytes) are not counted.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <random>

#include "headless_product.hpp"
#include "trellis/base64.hpp"
#include "trellis/json_write.hpp"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void noteAllocated(void* memory) {
  const std::size_t now = liveBytes += malloc_usable_size(memory);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// Out of line, both: inlined into a caller, they show GCC memory from malloc() meeting operator
// delete, or from operator new meeting free(), and draw a false -Wmismatched-new-delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  noteAllocated(memory);
  return memory;
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  liveBytes -= malloc_usable_size(memory);
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

constexpr std::string_view kLocalPage = "trellis://localhost/index.html";
constexpr std::uint32_t kSide = 2048;
constexpr std::size_t kPixelBytes = std::size_t{kSide} * kSide * 4;

// Noise, so neither the PNG nor anything else compresses it away.
std::vector<std::uint8_t> noisePixels() {
  std::vector<std::uint8_t> rgba(kPixelBytes);
  std::mt19937 random(7);
  for (std::uint8_t& byte : rgba) byte = static_cast<std::uint8_t>(random());
  return rgba;
}

std::vector<std::uint8_t> pngOf(const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
    std::abort();
  }
  std::vector<std::uint8_t> png(size);
  if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
    std::abort();
  }
  png.resize(size);
  return png;
}

struct Shell {
  vireon::HeadlessProduct product;
  std::vector<std::uint8_t> png;
  std::uint32_t rid = 0;  // the image every `rgba` call reads

  // The text a page posts for one command, with a JSON payload or with bytes.
  std::string message(std::string_view command, const nlohmann::json& payload) const {
    return nlohmann::json{
        {"key", product.app.invocationKey()}, {"cmd", command}, {"payload", payload}}
        .dump();
  }
  std::string message(std::string_view command, const std::vector<std::uint8_t>& bytes) const {
    return nlohmann::json{{"key", product.app.invocationKey()},
                          {"cmd", command},
                          {"bytes", trellis::encodeBase64(bytes)}}
        .dump();
  }

  // Posts `text` from the main view; `reply` gets the envelope as the backend's reply channel
  // would.
  void post(std::string_view text, const trellis::ReplyFn& reply) {
    product.backend->post("main", text, reply);
  }

  // The reply envelope, serialised as the GTK backend does before handing it over.
  std::string call(std::string_view text) {
    std::string reply;
    post(text, [&reply](const nlohmann::json& envelope) { reply = trellis::jsonText(envelope); });
    return reply;
  }
};

Shell& shell() {
  static Shell* started = [] {
    trellis::Expected<vireon::HeadlessProduct> made = vireon::startHeadlessProduct();
    if (!made) {
      std::cerr << made.error().message << '\n';
      std::abort();
    }
    auto* kept = new Shell{std::move(made.value()), {}, 0};
    if (!kept->product.backend->navigate("main", kLocalPage)) std::abort();
    kept->png = pngOf(noisePixels());
    const nlohmann::json image =
        nlohmann::json::parse(kept->call(kept->message("plugin:image|from_bytes", kept->png)));
    if (!image.contains("ok")) {
      std::cerr << image.dump() << '\n';
      std::abort();
    }
    kept->rid = image["ok"].get<std::uint32_t>();
    return kept;
  }();
  return *started;
}

// Runs `body` once per iteration and reports the highest memory any iteration took above what
// was held before it, in MiB and in pixel buffers.
template <class Body>
void measured(benchmark::State& state, Body body) {
  std::size_t worst = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    body();
    worst = std::max(worst, peakBytes.load() - before);
  }
  state.counters["peak_MiB"] = static_cast<double>(worst) / (1 << 20);
  state.counters["peak_buffers"] = static_cast<double>(worst) / kPixelBytes;
}

void BM_RgbaReply(benchmark::State& state) {
  Shell& s = shell();
  const std::string rgba = s.message("plugin:image|rgba", {{"rid", s.rid}});
  std::size_t replyBytes = 0;
  measured(state, [&] { replyBytes = s.call(rgba).size(); });
  state.counters["reply_MiB"] = static_cast<double>(replyBytes) / (1 << 20);
}
BENCHMARK(BM_RgbaReply)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The command alone: the envelope it answers with, not serialised. The difference to
// BM_RgbaReply is the backend's serialisation, which holds the envelope and its text at once.
void BM_RgbaCommand(benchmark::State& state) {
  Shell& s = shell();
  const std::string rgba = s.message("plugin:image|rgba", {{"rid", s.rid}});
  std::size_t replyBytes = 0;
  measured(state, [&] {
    s.post(rgba, [&replyBytes](const nlohmann::json& envelope) {
      replyBytes = envelope.at("ok").get_ref<const std::string&>().size();
    });
  });
  state.counters["reply_MiB"] = static_cast<double>(replyBytes) / (1 << 20);
}
BENCHMARK(BM_RgbaCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The reply `rgba` gave before: one JSON number per byte. The same pixels, serialised the same
// way, without the command around it.
void BM_RgbaReplyAsNumberList(benchmark::State& state) {
  const std::vector<std::uint8_t> rgba = noisePixels();
  std::size_t replyBytes = 0;
  measured(state, [&] {
    nlohmann::json envelope{{"ok", rgba}};
    replyBytes = envelope.dump().size();
  });
  state.counters["reply_MiB"] = static_cast<double>(replyBytes) / (1 << 20);
}
BENCHMARK(BM_RgbaReplyAsNumberList)->Unit(benchmark::kMillisecond)->Iterations(1);

// Decoding a 2048 x 2048 PNG of noise into a new image (closed again after each call). The
// posted text holds the PNG as Base64; the bridge decodes it before the command runs.
void BM_FromBytesPng(benchmark::State& state) {
  Shell& s = shell();
  const std::string fromBytes = s.message("plugin:image|from_bytes", s.png);
  measured(state, [&] {
    const nlohmann::json made = nlohmann::json::parse(s.call(fromBytes));
    s.call(s.message("plugin:resources|close", {{"rid", made.at("ok")}}));
  });
  state.counters["png_MiB"] = static_cast<double>(s.png.size()) / (1 << 20);
  state.counters["message_MiB"] = static_cast<double>(fromBytes.size()) / (1 << 20);
}
BENCHMARK(BM_FromBytesPng)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
