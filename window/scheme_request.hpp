#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/gobject_ptr.hpp"
#include "support/http_message.hpp"

namespace orvalis {

// One request of the engine to a shell scheme, held until it is answered.
// Move-only; finished exactly once. A request dropped unanswered is finished
// with an error, so the engine never waits for it.
class SchemeRequest {
 public:
  explicit SchemeRequest(WebKitURISchemeRequest* request);
  SchemeRequest(SchemeRequest&&) noexcept = default;
  SchemeRequest& operator=(SchemeRequest&& other) noexcept;
  SchemeRequest(const SchemeRequest&) = delete;
  SchemeRequest& operator=(const SchemeRequest&) = delete;
  ~SchemeRequest();

  WebKitWebView* web_view() const;
  std::string method() const;
  // The path as the engine gives it: still percent-encoded.
  std::string path() const;
  HeaderList headers() const;
  // Method, address and headers; never the body.
  HttpRequest head() const;

  // Reads the body whole. Only for requests whose body is needed: the engine
  // crashes resolving some bodies (Blob, File, FormData holding a File), see
  // HACKING.md. A body that cannot be read whole is an error, never shorter.
  Result<std::vector<std::uint8_t>> read_body();

  // Answers with status, headers (Content-Type also as a plain header, since
  // the engine hides the response type from page scripts otherwise) and body.
  void finish(HttpResponse response);
  // Ends the request without an answer (its document has gone).
  void release();

  explicit operator bool() const { return static_cast<bool>(request_); }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

}  // namespace orvalis
