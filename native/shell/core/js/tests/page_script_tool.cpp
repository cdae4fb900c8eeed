// Prints the scripts page_scripts.cpp builds, so that the page-script tests under Node run the
// very text a web view gets:
//   page-script-tool start ENGINE-CHANNEL-FILE KEY WINDOW WEBVIEW [INIT-SCRIPT-FILE...]
//   page-script-tool event EVENT-JSON
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/page_scripts.hpp"

namespace {

// Binary mode keeps the file's bytes as they are. A failed open sets only the fail bit, so the
// result is false; an empty file counts as read.
bool readFile(const char* name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

// Status 2 marks a bad command line, apart from 1 for an unreadable file.
int usage() {
  std::cerr << "usage: page-script-tool start ENGINE KEY WINDOW WEBVIEW [INIT...]\n"
               "       page-script-tool event EVENT-JSON\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "event") {
    // With exceptions turned off, malformed JSON comes back as a discarded value.
    const nlohmann::json event = nlohmann::json::parse(args[1], nullptr, false);
    if (event.is_discarded()) return usage();
    std::cout << trellis::eventDeliveryScript(event);
    return 0;
  }
  if (args.size() < 5 || args[0] != "start") return usage();
  std::string engine;
  if (!readFile(argv[2], engine)) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  // The size check above keeps this subtraction from wrapping. Seven arguments give two init
  // scripts, read from argv[6] and argv[7].
  std::vector<std::string> initTexts(args.size() - 5);
  for (std::size_t i = 0; i < initTexts.size(); ++i) {
    if (!readFile(argv[6 + i], initTexts[i])) {
      std::cerr << "cannot read " << argv[6 + i] << "\n";
      return 1;
    }
  }
  // These views point into initTexts, so they are made only once every text is loaded.
  const std::vector<std::string_view> initScripts(initTexts.begin(), initTexts.end());
  std::cout << trellis::documentStartScript(engine, args[2], args[3], args[4], initScripts);
  return 0;
}
