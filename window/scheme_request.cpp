/*
 * Wraps one custom-scheme request of the engine: its parts are read as plain values, and a
 * response is handed back as a stream with status and headers. A set request_ means that the
 * engine still waits. finish() and release() both clear it, so whichever comes first settles the
 * request and later calls do nothing.
 */
#include "window/scheme_request.hpp"

#include <libsoup/soup.h>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

SchemeRequest::SchemeRequest(WebKitURISchemeRequest* request) : request_(ref(request)) {}

SchemeRequest& SchemeRequest::operator=(SchemeRequest&& other) noexcept {
  if (this != &other) {
    // The request held so far is ended with an error before the new one replaces it; otherwise the
    // engine would wait for it for ever.
    release();
    request_ = std::move(other.request_);
  }
  return *this;
}

SchemeRequest::~SchemeRequest() { release(); }

// Null once the request is settled; the other getters then give empty values.
WebKitWebView* SchemeRequest::web_view() const {
  return request_ ? webkit_uri_scheme_request_get_web_view(request_.get()) : nullptr;
}

std::string SchemeRequest::method() const {
  const char* method = request_ ? webkit_uri_scheme_request_get_http_method(request_.get()) : nullptr;
  return method ? method : "";
}

std::string SchemeRequest::path() const {
  const char* path = request_ ? webkit_uri_scheme_request_get_path(request_.get()) : nullptr;
  return path ? path : "";
}

HeaderList SchemeRequest::headers() const {
  HeaderList out;
  if (!request_) return out;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request_.get())) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value);
  }
  return out;
}

HttpRequest SchemeRequest::head() const {
  HttpRequest out;
  out.method = method();
  if (request_) {
    if (const char* uri = webkit_uri_scheme_request_get_uri(request_.get())) out.uri = uri;
  }
  out.headers = headers();
  return out;
}

// Gathers the stream in chunks of up to 16 KiB. The reads block the calling thread until the
// stream ends, and a read may return less than a full chunk, so only a count of 0 means the end.
Result<std::vector<std::uint8_t>> SchemeRequest::read_body() {
  std::vector<std::uint8_t> out;
  if (!request_) return out;
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request_.get()));
  if (!stream) return out;  // GET, or an empty body
  std::uint8_t chunk[16384];
  while (true) {
    GErrorSlot error;
    const gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, error.out());
    // What was read so far is dropped with the error, so a caller cannot take a partial body for a
    // whole one.
    if (got < 0) return std::unexpected(error.take());
    if (got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

void SchemeRequest::finish(HttpResponse response) {
  if (!request_) return;
  // The body goes to the engine without a copy: the bytes own the vector.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  // The free function receives the vector itself, not its data pointer. It runs when the last
  // reference to the bytes goes, which may be after this method has returned.
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
      body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // Appending keeps repeated names: two Set-Cookie entries stay two headers.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Header names compare without regard to case, so "content-type" sets the type too.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request_.get(), answer.get());
  // Cleared so that the destructor's release() does not finish the request a second time.
  request_.reset();
}

void SchemeRequest::release() {
  if (!request_) return;
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the requesting document has gone"));
  // The engine gets a cancellation error, so the load ends as failed and not as an empty answer.
  webkit_uri_scheme_request_finish_error(request_.get(), error.get());
  request_.reset();
}

}  // namespace orvalis
