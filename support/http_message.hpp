#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalis {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive header lookup; the first match wins.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

// A request to one of the shell's own schemes, as plain data.
struct HttpRequest {
  std::string method;
  std::string uri;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// The answer to such a request.
struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// A plain-text answer ("text/plain" body) allowed to `allow_origin`: the
// internal origin's own address for its answers, "*" only for the bridge's.
HttpResponse text_response(int status, std::string_view text, std::string_view allow_origin);

}  // namespace orvalis
