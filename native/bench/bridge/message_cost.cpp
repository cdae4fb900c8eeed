// What one posted message costs the process that receives it: its peak resident memory and how
// long the main loop is held, for a message a page can post with or without this run's key. Run
// one case per process, since the peak is the process's own:
//   bridge-message-cost unkeyed-array MEGABYTES
//   bridge-message-cost keyed-array MEGABYTES
//   bridge-message-cost keyed-base64 MEGABYTES
// Prints one JSON line.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "headless_product.hpp"
#include "trellis/bridge.hpp"

namespace {

constexpr std::string_view kLocalPage = "trellis://localhost/index.html";

double peakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in kilobytes
}

// A message of about `bytes` bytes: the envelope, then a payload that fills the rest.
std::string message(std::string_view key, bool base64, std::size_t bytes) {
  std::string text = R"({"key":")" + std::string(key) + R"(","cmd":"greet",)";
  text += base64 ? R"("bytes":")" : R"("payload":[)";
  const std::size_t end = bytes > text.size() + 2 ? bytes - 2 : text.size();
  text.reserve(end + 2);
  if (base64) {
    while (text.size() + 4 <= end) text += "AAAA";
    text += "\"}";
  } else {
    text += '0';
    while (text.size() + 2 <= end) text += ",0";
    text += "]}";
  }
  return text;
}

int usage() {
  std::cerr << "usage: bridge-message-cost unkeyed-array|keyed-array|keyed-base64 MEGABYTES\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string shape = argv[1];
  const bool keyed = shape.starts_with("keyed-");
  if (shape != "unkeyed-array" && shape != "keyed-array" && shape != "keyed-base64") {
    return usage();
  }
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;

  trellis::Expected<vireon::HeadlessProduct> product = vireon::startHeadlessProduct();
  if (!product) {
    std::cerr << product.error().message << '\n';
    return 1;
  }
  if (!product->backend->navigate("main", kLocalPage)) return 1;
  const std::string key = keyed ? std::string(product->app.invocationKey()) : "x";
  const std::string body = message(key, shape == "keyed-base64", bytes);

  const double before = peakRssMegabytes();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<nlohmann::json> replies = product->backend->post("main", body);
  const auto held = std::chrono::steady_clock::now() - start;
  const double peak = peakRssMegabytes();

  nlohmann::json line{
      {"case", shape},
      {"message_bytes", body.size()},
      {"rss_before_mb", before},
      {"peak_rss_mb", peak},
      {"added_mb", peak - before},
      {"added_per_message_byte", (peak - before) * 1048576.0 / static_cast<double>(body.size())},
      {"main_loop_held_ms", std::chrono::duration<double, std::milli>(held).count()},
      {"reply", replies.empty() ? nlohmann::json("none") : replies.front()},
  };
  std::cout << line.dump() << '\n';
  return 0;
}
