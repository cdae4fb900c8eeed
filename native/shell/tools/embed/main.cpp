// trellis-embed: the host build tool that turns files into C++ sources.
//
//   trellis-embed assets FOLDER OUT.cpp FUNCTION [--csp POLICY]
//   trellis-embed icon   FILE.ico OUT.cpp FUNCTION
//   trellis-embed text   FILE OUT.cpp CONSTANT
//
// Runs only at build time, from the rules in TrellisEmbed.cmake.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.hpp"
#include "cpp_writer.hpp"
#include "icon_source.hpp"
#include "text_source.hpp"

namespace {

constexpr const char* kUsage =
    "usage: trellis-embed assets FOLDER OUT.cpp FUNCTION [--csp POLICY]\n"
    "       trellis-embed icon FILE.ico OUT.cpp FUNCTION\n"
    "       trellis-embed text FILE OUT.cpp CONSTANT\n";

trellis::Expected<std::string> generate(const std::vector<std::string>& args) {
  const std::string& mode = args[0];
  if (mode == "assets" && (args.size() == 4 || (args.size() == 6 && args[4] == "--csp"))) {
    embed::AssetOptions options{args[1], args[3], std::nullopt};
    if (args.size() == 6) options.contentSecurityPolicy = args[5];
    return embed::assetTableSource(options);
  }
  if ((mode == "icon" || mode == "text") && args.size() == 4) {
    auto bytes = embed::readWholeFile(args[1]);
    if (!bytes) return bytes.error();
    return mode == "icon" ? embed::iconSource(*bytes, args[3]) : embed::textSource(*bytes, args[3]);
  }
  return trellis::Error{kUsage};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto source = generate(args);
  if (!source) {
    std::fprintf(stderr, "trellis-embed: %s\n", source.error().message.c_str());
    return 1;
  }
  if (auto written = embed::writeFileAtomically(args[2], *source); !written) {
    std::fprintf(stderr, "trellis-embed: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
