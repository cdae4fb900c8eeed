#include "loopback_server.hpp"

#include <stdexcept>

namespace trellis::gtk::test {

LoopbackServer::LoopbackServer() : server_(adopt(soup_server_new(nullptr, nullptr))) {
  soup_server_add_handler(server_.get(), nullptr, onRequest, this, nullptr);
  GErrorOut error;
  if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + error.message());
  }
  GSList* uris = soup_server_get_uris(server_.get());
  if (uris) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

void LoopbackServer::page(std::string path, std::string html) {
  pages_[std::move(path)] = std::move(html);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                               GHashTable*, gpointer self) {
  const auto& pages = static_cast<LoopbackServer*>(self)->pages_;
  const auto found = pages.find(std::string_view(path));
  if (found == pages.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                   found->second.data(), found->second.size());
}

}  // namespace trellis::gtk::test
