// Transport-A requests as the engine hands them over: method, the path still
// percent-encoded, the headers and the body.
//
// Property: OPTIONS and other methods get their fixed answers; a POST is
// either rejected with one of the fixed step texts, or becomes a call whose
// fields are exactly the request's (command decoded from the path, key,
// Origin and both ids from their headers, every header kept) and whose body
// type follows the content type. Every answer form carries the two common
// headers, and a JSON body that parses serialises back to the same value.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/transport_a.hpp"
#include "support/http_message.hpp"
#include "support/text_codec.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// "name: value" lines; a line without ":" is a name with an empty value.
HeaderList parse_headers(std::string_view block) {
  HeaderList headers;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      headers.emplace_back(std::string(line), "");
    else
      headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
  }
  return headers;
}

std::string header_value(const HttpResponse& response, std::string_view name) {
  auto value = find_header(response.headers, name);
  return value ? std::string(*value) : std::string("<none>");
}

void require_common_headers(const HttpResponse& response) {
  require(header_value(response, "Access-Control-Allow-Origin") == "*", "every answer is readable by any origin");
  require(header_value(response, "Access-Control-Expose-Headers") == "Shell-Response",
          "every answer exposes Shell-Response");
}

// The decimal text of an id, as a header would carry it without leading zeros.
std::string without_leading_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return std::string(digits);
}

const std::set<std::string, std::less<>> kStepTexts = {
    "unknown content type",
    "missing Shell-Invoke-Key header",
    "Shell invoke key header value must be a string",
    "missing Origin header",
    "Origin header value must be a string",
    "Origin header is not a valid URL",
    "missing Shell-Callback header",
    "Shell callback header value must be a string",
    "Shell callback header value must be a numeric string",
    "missing Shell-Error header",
    "Shell error header value must be a string",
    "Shell error header value must be a numeric string",
};

}  // namespace

// Input: method, NUL, path, NUL, header lines, NUL, body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[4];
  fuzz::split_fields(input, fields);
  const std::string_view method = fields[0], path = fields[1], body = fields[3];
  const HeaderList headers = parse_headers(fields[2]);

  const SchemeCall parsed = parse_scheme_call(method, path, headers);
  if (method == "OPTIONS") {
    require(std::holds_alternative<PreflightAsked>(parsed), "OPTIONS is a preflight");
    const HttpResponse answer = preflight_response();
    require(answer.status == 200 && answer.body.empty(), "the preflight answer is 200 and empty");
    require(header_value(answer, "Access-Control-Allow-Headers") == "*", "the preflight allows every header");
    require_common_headers(answer);
    return 0;
  }
  if (method != "POST") {
    require(std::holds_alternative<MethodRefused>(parsed), "only POST and OPTIONS are taken");
    const HttpResponse answer = method_refused_response();
    require(answer.status == 405, "a refused method gets 405");
    require_common_headers(answer);
    return 0;
  }

  if (const auto* rejected = std::get_if<RequestRejected>(&parsed)) {
    const std::string& text = rejected->text;
    const bool fixed = kStepTexts.contains(text);
    bool not_implemented = false;
    if (auto type = find_header(headers, "Content-Type"))
      not_implemented = text == "content type " + std::string(*type) + " is not implemented";
    require(fixed || not_implemented, "a rejection carries one of the step texts");
    const HttpResponse answer = rejected_response(text);
    require(answer.status == 500, "a rejected request gets 500");
    require(std::string(answer.body.begin(), answer.body.end()) == text, "the body is the step's text");
    require(header_value(answer, "Content-Type") == "text/plain", "the step's text is plain text");
    require_common_headers(answer);
    return 0;
  }

  const auto* pending = std::get_if<PendingCall>(&parsed);
  require(pending != nullptr, "a POST is a call or a rejection");
  const BridgeCall& call = pending->call;
  require(call.command == percent_decode_utf8(path.empty() ? path : path.substr(1)),
          "the command is the path after its slash, decoded");
  require(fuzz::is_valid_utf8(call.command), "the command is valid UTF-8");
  const auto key = find_header(headers, "Shell-Invoke-Key");
  require(key && call.key == *key && is_visible_ascii(*key), "the key is the header's, visible ASCII");
  const auto origin = find_header(headers, "Origin");
  require(origin && call.page_url == *origin, "the page URL is the Origin header");
  const auto callback = find_header(headers, "Shell-Callback");
  require(callback && std::to_string(call.callback_id) == without_leading_zeros(*callback),
          "the callback id is the header's number");
  const auto error = find_header(headers, "Shell-Error");
  require(error && std::to_string(call.error_id) == without_leading_zeros(*error), "the error id is the header's");
  require(call.headers == headers, "every request header goes with the call");
  if (auto type = find_header(headers, "Content-Type"); type && is_visible_ascii(*type)) {
    const auto essence = media_type_essence(*type);
    require(essence.has_value(), "an accepted content type parses");
    require((*essence == "application/json") == (pending->body_type == BodyType::kJson),
            "JSON bodies are the application/json ones");
  } else {
    require(pending->body_type == BodyType::kRaw, "without a readable content type the body is raw");
  }

  const RawBytes bytes(body.begin(), body.end());
  auto read = parse_call_body(pending->body_type, bytes);
  if (pending->body_type == BodyType::kRaw) {
    require(read && std::get<RawBytes>(*read) == bytes, "a raw body is taken byte for byte");
  } else if (read) {
    const auto& value = std::get<nlohmann::json>(*read);
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto again = parse_call_body(BodyType::kJson, RawBytes(text.begin(), text.end()));
    require(again && std::get<nlohmann::json>(*again) == value, "a JSON body serialises back to itself");
  } else {
    require(!read.error().empty(), "a JSON body that fails says why");
  }
  return 0;
}
