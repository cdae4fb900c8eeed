// A small HTTP(S) server on 127.0.0.1 for pages that must come from a remote origin. It runs on
// the test's main loop, so it answers while the test waits for the web view.
#pragma once

#include <libsoup/soup.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"

namespace trellis::gtk::test {

class LoopbackServer {
 public:
  enum class Scheme { Http, Https };
  struct Response {
    unsigned status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // Listens on a free port of 127.0.0.1 only. Https uses a self-signed certificate for
  // 127.0.0.1 made for this server alone, which no engine trusts.
  explicit LoopbackServer(Scheme scheme = Scheme::Http);
  ~LoopbackServer();

  // Serves `html` at `path` (e.g. "/remote.html") from now on.
  void page(std::string path, std::string html);
  // Serves `response` at `path` from now on.
  void respond(std::string path, Response response);
  // Like `respond`, but sends only the first part of the body and then holds the answer open
  // until the server goes away, as a slow transfer would.
  void respondHeld(std::string path, Response response);
  // "http(s)://127.0.0.1:<port>" + path
  std::string url(std::string_view path) const;
  std::string origin() const { return url(""); }

  // Stops listening: connections to the port are refused until `resume`, which listens on the
  // same port again.
  void stop();
  void resume();
  // Requests answered so far for `path`.
  int hits(std::string_view path) const;

 private:
  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer self);
  void listen(unsigned port);

  Scheme scheme_;
  std::filesystem::path certificateFolder_;
  GObjectPtr<SoupServer> server_;
  std::map<std::string, Response, std::less<>> responses_;
  std::map<std::string, int, std::less<>> hits_;
  std::set<std::string, std::less<>> held_;
  unsigned port_ = 0;
};

}  // namespace trellis::gtk::test
