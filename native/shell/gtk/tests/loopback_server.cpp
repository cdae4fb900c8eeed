#include "loopback_server.hpp"

#include <algorithm>
#include <stdexcept>

namespace trellis::gtk::test {
namespace {

// A throw-away key and certificate for 127.0.0.1 in a new folder; the certificate is signed by
// itself, so a web engine rejects it as from an unknown issuer.
GObjectPtr<GTlsCertificate> selfSignedCertificate(const std::filesystem::path& folder) {
  const std::string key = (folder / "key.pem").string();
  const std::string certificate = (folder / "certificate.pem").string();
  // The array must end in null for g_spawn_sync. With -nodes the key is written without a
  // passphrase, so it can be loaded unattended, and subjectAltName lets the certificate match the
  // bare IP address.
  const char* argv[] = {"openssl",
                        "req",
                        "-x509",
                        "-newkey",
                        "ec",
                        "-pkeyopt",
                        "ec_paramgen_curve:prime256v1",
                        "-nodes",
                        "-keyout",
                        key.c_str(),
                        "-out",
                        certificate.c_str(),
                        "-days",
                        "2",
                        "-subj",
                        "/CN=127.0.0.1",
                        "-addext",
                        "subjectAltName=IP:127.0.0.1",
                        nullptr};
  gint status = 0;
  GErrorOut error;
  // The exit status is examined only if the process could be started, because otherwise it was
  // never filled in.
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, error.out()) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error(std::string("openssl could not make a certificate: ") +
                             error.message());
  }
  GErrorOut loadError;
  GTlsCertificate* loaded =
      g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), loadError.out());
  if (!loaded) throw std::runtime_error(std::string("certificate: ") + loadError.message());
  return adopt(loaded);
}

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) {
  if (scheme_ == Scheme::Https) {
    GCharPtr folder(g_dir_make_tmp("loopback-tls-XXXXXX", nullptr));
    if (!folder) throw std::runtime_error("cannot make a folder for the certificate");
    certificateFolder_ = folder.get();
    auto certificate = selfSignedCertificate(certificateFolder_);
    server_ = adopt(soup_server_new("tls-certificate", certificate.get(), nullptr));
  } else {
    server_ = adopt(soup_server_new(nullptr, nullptr));
  }
  // A null path makes this the handler for every request, leaving onRequest to match paths. It
  // receives this object's address, so the object must stay where it is while the server runs.
  soup_server_add_handler(server_.get(), nullptr, onRequest, this, nullptr);
  listen(0);
}

// Disconnects before the members go away, since onRequest reads them through the raw pointer. The
// error_code overload keeps a failed removal from throwing out of the destructor.
LoopbackServer::~LoopbackServer() {
  soup_server_disconnect(server_.get());
  if (!certificateFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(certificateFolder_, ignored);
  }
}

// Port 0 lets the system pick a free port, and the number is then read back from the server's own
// URIs. If listen(0) is given 40123, resume() later calls listen(40123), which throws if another
// process has taken that port meanwhile.
void LoopbackServer::listen(unsigned port) {
  auto address = adopt(g_inet_socket_address_new_from_string("127.0.0.1", port));
  GErrorOut error;
  const auto options =
      scheme_ == Scheme::Https ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions{};
  if (!soup_server_listen(server_.get(), address.get(), options, error.out())) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + error.message());
  }
  GSList* uris = soup_server_get_uris(server_.get());
  if (uris) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// Closes the listening socket and open connections but keeps the handler, responses, hit counts
// and port_ for resume().
void LoopbackServer::stop() { soup_server_disconnect(server_.get()); }

void LoopbackServer::resume() { listen(port_); }

void LoopbackServer::page(std::string path, std::string html) {
  Response response;
  response.body = std::move(html);
  respond(std::move(path), std::move(response));
}

// A second call for the same path replaces the earlier response. It does not touch held_, so a
// held path stays held.
void LoopbackServer::respond(std::string path, Response response) {
  responses_[std::move(path)] = std::move(response);
}

void LoopbackServer::respondHeld(std::string path, Response response) {
  // The path is copied here before the next statement moves it away.
  held_.insert(path);
  respond(std::move(path), std::move(response));
}

// Requests answered with 404 are not counted, so a path without a response yields 0 however often
// it was asked for.
int LoopbackServer::hits(std::string_view path) const {
  const auto found = hits_.find(path);
  return found == hits_.end() ? 0 : found->second;
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                               GHashTable*, gpointer self) {
  auto& server = *static_cast<LoopbackServer*>(self);
  // The match is exact, and the query string arrives separately, so it plays no part.
  const auto found = server.responses_.find(std::string_view(path));
  if (found == server.responses_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  // Counted before the held check, so a request that never completes is a hit too.
  ++server.hits_[found->first];
  const Response& response = found->second;
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  soup_server_message_set_status(message, response.status, nullptr);
  if (server.held_.contains(found->first)) {
    // Chunked and never completed: the client keeps waiting for the rest.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, response.contentType.c_str(), nullptr);
    // At most 65536 bytes go out: a 200000-byte body is cut there, while a 1000-byte body is sent
    // whole yet still left unfinished.
    const std::size_t part = std::min<std::size_t>(response.body.size(), 64 * 1024);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                             response.body.data(), part);
    return;
  }
  // The body is copied into the message, so a test may replace the stored response while this
  // reply is still being written.
  soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

}  // namespace trellis::gtk::test
