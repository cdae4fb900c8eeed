// A small HTTP server on 127.0.0.1 for pages that must come from a remote origin. It runs on the
// test's main loop, so it answers while the test waits for the web view.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"

namespace trellis::gtk::test {

class LoopbackServer {
 public:
  LoopbackServer();  // listens on a free port of 127.0.0.1 only

  // Serves `html` at `path` (e.g. "/remote.html") from now on.
  void page(std::string path, std::string html);
  // "http://127.0.0.1:<port>" + path
  std::string url(std::string_view path) const;
  std::string origin() const { return url(""); }

 private:
  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer self);

  GObjectPtr<SoupServer> server_;
  std::map<std::string, std::string, std::less<>> pages_;
  unsigned port_ = 0;
};

}  // namespace trellis::gtk::test
