#include "probe_common.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace trellis::gtk::bench {

long residentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reportLoadedAndExit() {
  std::printf("loaded %ld\n", residentKib());
  std::fflush(stdout);
  // Straight out: tearing the engine down is not part of what is measured.
  _exit(0);
}

}  // namespace trellis::gtk::bench
