// Lists what assistive technology is told about a running application: waits (up to 15 s) for an
// application of the given name on the accessibility bus and prints each of its windows as
// "<role> <name>", one a line.
//   accessible-windows <application-name>
// Exits 1 when no such application appears.
#include <atspi/atspi.h>

#include <cstdio>
#include <string>

namespace {

std::string owned(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool printWindowsOf(const std::string& wanted) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool found = false;
  const int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (owned(atspi_accessible_get_name(app, nullptr)) == wanted) {
      found = true;
      const int windows = atspi_accessible_get_child_count(app, nullptr);
      for (int j = 0; j < windows; ++j) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, j, nullptr);
        if (!window) continue;
        std::printf("%s %s\n", owned(atspi_accessible_get_role_name(window, nullptr)).c_str(),
                    owned(atspi_accessible_get_name(window, nullptr)).c_str());
        g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: accessible-windows <application-name>\n");
    return 2;
  }
  if (atspi_init() < 0) {
    std::fprintf(stderr, "accessible-windows: no accessibility bus\n");
    return 1;
  }
  for (int attempt = 0; attempt < 150; ++attempt) {
    if (printWindowsOf(argv[1])) return 0;
    g_usleep(100000);
  }
  std::fprintf(stderr, "accessible-windows: no application named %s\n", argv[1]);
  return 1;
}
