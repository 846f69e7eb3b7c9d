/*
 * Looks headers up by name without regard to letter case and builds plain-text responses.
 */
#include "support/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace orvalis {

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The sizes must match first, because std::equal reads as many characters of `name` as `key`
    // has.
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
      // The view points into `headers`, so it is good only while that list stays alive and
      // unchanged.
      return value;
    }
  }
  return std::nullopt;
}

HttpResponse text_response(int status, std::string_view text, std::string_view allow_origin) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(allow_origin));
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace orvalis
