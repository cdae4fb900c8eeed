#include "local_scheme.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <string>

#include "gobject_ptr.hpp"

namespace trellis::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, LocalResponse response) {
  // The stream owns the body from here on; nothing is copied.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), length));

  webkit_uri_scheme_response_set_status(
      reply.get(), static_cast<guint>(response.status),
      soup_status_get_phrase(static_cast<guint>(response.status)));
  // Once the response carries headers of its own, the engine takes the content type from them
  // alone, so Content-Type travels with the others as well as on its own.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& lookup = *static_cast<LocalHandlerLookup*>(data);
  const LocalRequestHandler* handler = lookup(webkit_uri_scheme_request_get_web_view(request));
  if (!handler) {
    fail(request, "not a request of this program's web views");
    return;
  }
  // Called from C: nothing may unwind past here. Running out of memory fails this one request.
  try {
    respond(request, (*handler)(webkit_uri_scheme_request_get_uri(request)));
  } catch (const std::exception& error) {
    fail(request, error.what());
  }
}

}  // namespace

void registerLocalScheme(WebKitWebContext* context, LocalHandlerLookup lookup) {
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), onRequest, new LocalHandlerLookup(std::move(lookup)),
      [](gpointer data) { delete static_cast<LocalHandlerLookup*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace trellis::gtk
