#pragma once

#include <webkit2/webkit2.h>

#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/http_message.hpp"

namespace orvalis {

// The engine's scheme request as plain data. The body stream is read whole,
// synchronously (it is readable inside the handler); GET has none. A body
// that cannot be read whole is an error, never a shorter body.
Result<HttpRequest> read_scheme_request(WebKitURISchemeRequest* request);

// Finishes the request with the response: status, headers (Content-Type set
// as an explicit header, since the engine does not expose the response's
// content type to page scripts otherwise) and body. Call exactly once.
void finish_scheme_request(WebKitURISchemeRequest* request, const HttpResponse& response);

std::vector<std::uint8_t> text_bytes(std::string_view text);

}  // namespace orvalis
