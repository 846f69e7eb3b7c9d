// Whole requests to the internal origin, as a web view would hand them over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "content/asset_table.hpp"
#include "content/internal_origin_handler.hpp"
#include "support/http_message.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// Builds a request from four NUL-separated fields, passes it to one long-lived handler and checks
// the response's status and headers. It then asks for the same address with a bare GET and expects
// an identical answer. The handler is shared by all runs, so nothing a request does may alter
// later answers.
constexpr std::string_view kOrigin = "shell://localhost";

const InternalOriginHandler& handler() {
  // The assets and configuration are static and built before the handler, so they are destroyed
  // after it, even if it keeps references to them.
  static const AssetTable assets = AssetTable::embedded();
  static const AppConfig config = make_app_config();
  static const InternalOriginHandler instance(std::string(kOrigin), assets, config);
  return instance;
}

// "name: value" lines; a line without ":" is a name with an empty value.
HeaderList parse_headers(std::string_view block) {
  HeaderList headers;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    // Without a newline, end is npos and substr takes the rest; the next line then empties the
    // block and ends the loop.
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      headers.emplace_back(std::string(line), "");
    } else {
      // The split is at the first colon and nothing is trimmed: "A: b:c" gives the name "A" and
      // the value " b:c". A blank line gives an empty name and value.
      headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    }
  }
  return headers;
}

// Counts names without regard to ASCII case, so "content-type" beside "Content-Type" makes two. A
// lookup that yields one value could not reveal such a duplicate.
std::size_t count_header(const HeaderList& headers, std::string_view name) {
  std::size_t count = 0;
  for (const auto& [key, value] : headers) {
    // Equal lengths keep name[i] in range in the loop below.
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      same = lower(key[i]) == lower(name[i]);
    }
    if (same) ++count;
  }
  return count;
}

}  // namespace

// Input: method, NUL, address, NUL, header lines, NUL, body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[4];
  fuzz::split_fields(input, fields);
  const HttpRequest request{std::string(fields[0]), std::string(fields[1]), parse_headers(fields[2]),
                            std::vector<std::uint8_t>(fields[3].begin(), fields[3].end())};

  const HttpResponse response = handler().respond(request);
  // An address with no matching asset is held to this too, so a 404 would stop the run.
  require(response.status == 200 || response.status == 500, "status is 200 or 500");

  require(count_header(response.headers, "Access-Control-Allow-Origin") == 1,
          "exactly one Access-Control-Allow-Origin");
  require(find_header(response.headers, "Access-Control-Allow-Origin") == kOrigin,
          "Access-Control-Allow-Origin is the window's origin");
  require(count_header(response.headers, "Content-Type") == 1, "exactly one Content-Type");
  const auto type = find_header(response.headers, "Content-Type");
  require(type.has_value() && !type->empty(), "Content-Type is not empty");
  if (response.status == 500) require(*type == "text/plain", "a failure is plain text");

  // Neither the method, the headers nor the body change the answer.
  const HttpResponse bare = handler().respond(HttpRequest{"GET", request.uri, {}, {}});
  // Headers are compared as a sequence, so their order must match as well. Anything in the answer
  // that varies between calls, such as a timestamp, would fail here.
  require(bare.status == response.status && bare.headers == response.headers && bare.body == response.body,
          "the answer depends on the address alone");
  return 0;
}
