#include "window/scheme_request.hpp"

#include <libsoup/soup.h>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis {

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

Result<HttpRequest> read_scheme_request(WebKitURISchemeRequest* request) {
  HttpRequest out;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) out.uri = uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.headers.emplace_back(name, value);
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    auto stream = adopt(body);
    std::uint8_t chunk[16384];
    while (true) {
      GError* error = nullptr;
      gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &error);
      if (got < 0) return std::unexpected(take_error(error));
      if (got == 0) break;
      out.body.insert(out.body.end(), chunk, chunk + got);
    }
  }
  return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto scheme_response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(scheme_response.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(scheme_response.get(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(scheme_response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, scheme_response.get());
}

}  // namespace orvalis
