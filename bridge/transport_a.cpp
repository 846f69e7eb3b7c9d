/*
 * Reads a custom-scheme request into a call and builds the HTTP answers. parse_scheme_call checks
 * the method and then the headers in turn, stopping at the first failure with a text that
 * rejected_response can send. A request that passes gives a PendingCall with an empty body and the
 * body's type, by which parse_call_body later reads the bytes. reply_response then writes the
 * command's result. The key and the origin are only collected here, not compared with anything,
 * and no state is kept between calls.
 */
#include "bridge/transport_a.hpp"

#include <glib.h>

#include <cctype>

#include "bridge/json_input.hpp"
#include "support/gerror.hpp"
#include "support/text_codec.hpp"

namespace orvalis {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// The character set of an HTTP token. It takes an unsigned char because std::isalnum is undefined
// for negative values.
bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Consumes a token from the front of `text`; empty when none is there.
std::string_view take_token(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_token_char(static_cast<unsigned char>(text[n]))) ++n;
  std::string_view token = text.substr(0, n);
  text.remove_prefix(n);
  return token;
}

bool is_absolute_url(std::string_view text) {
  // GLib needs a terminated string, which a view does not promise. Text without a scheme fails, so
  // the opaque origin "null" is refused.
  const std::string owned(text);
  GErrorSlot discarded;  // the page gets the step's own text
  return g_uri_is_valid(owned.c_str(), G_URI_FLAGS_NONE, discarded.out());
}

// The header's value when present; `invalid` when it holds bytes outside visible ASCII.
struct HeaderRead {
  std::optional<std::string_view> value;
  bool invalid = false;
};
HeaderRead read_header(const HeaderList& headers, std::string_view name) {
  // An absent header gives no value and invalid false, so callers have to test value before
  // invalid.
  auto value = find_header(headers, name);
  if (!value) return {};
  return {value, !is_visible_ascii(*value)};
}

void add_common_headers(HttpResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // Without this a page script on another origin could not read Shell-Response, as it is not among
  // the headers CORS exposes by default.
  response.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
}

}  // namespace

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps value under 33 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is. "4294967296" fails on its last digit;
    // leading zeros are accepted, so "007" gives 7.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::string> media_type_essence(std::string_view text) {
  std::string_view rest = trim_ows(text);
  const std::string_view type = take_token(rest);
  // The slash must follow the type directly: "text /html" fails, though spaces around the whole
  // value are trimmed.
  if (type.empty() || rest.empty() || rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  const std::string_view subtype = take_token(rest);
  if (subtype.empty()) return std::nullopt;
  rest = trim_ows(rest);
  while (!rest.empty()) {
    // After the subtype or a parameter only a semicolon may follow, so "text/plain x" is refused.
    if (rest.front() != ';') return std::nullopt;
    rest = trim_ows(rest.substr(1));
    // Parameters may be empty ("a/b;", "a/b; ;c=d"), as in HTTP's grammar.
    if (rest.empty()) break;
    if (rest.front() == ';') continue;
    if (take_token(rest).empty() || rest.empty() || rest.front() != '=') return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') {
      // Starts after the opening quote and steps over the character behind a backslash, so "a\"b"
      // ends at its last quote. An unclosed string, or one ending in a backslash, runs i to the
      // size or past it and is refused.
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i)
        if (rest[i] == '\\') ++i;
      if (i >= rest.size()) return std::nullopt;
      rest.remove_prefix(i + 1);
    } else if (take_token(rest).empty()) {
      return std::nullopt;
    }
    rest = trim_ows(rest);
  }
  std::string essence;
  for (char c : type) essence.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  essence.push_back('/');
  for (char c : subtype) essence.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return essence;
}

SchemeCall parse_scheme_call(std::string_view method, std::string_view encoded_path, const HeaderList& headers) {
  if (method == "OPTIONS") return PreflightAsked{};
  if (method != "POST") return MethodRefused{};

  PendingCall pending;
  BridgeCall& call = pending.call;
  // The leading slash is cut before decoding, so an encoded slash in the command is not taken for
  // it. The empty test is needed because substr(1) throws on an empty view.
  call.command = percent_decode_utf8(encoded_path.empty() ? encoded_path : encoded_path.substr(1));

  // The value is kept as sent for the error text, while the lower-cased essence, without
  // parameters, decides the body type.
  std::string content_type(kOctetStream);
  std::string essence(kOctetStream);
  // A missing content type, or one with bytes outside visible ASCII, falls back to raw bytes; one
  // that can be read but not parsed, even an empty one, is refused.
  if (auto type = read_header(headers, "Content-Type"); type.value && !type.invalid) {
    auto parsed = media_type_essence(*type.value);
    if (!parsed) return RequestRejected{"unknown content type"};
    content_type = std::string(*type.value);
    essence = std::move(*parsed);
  }

  const HeaderRead key = read_header(headers, "Shell-Invoke-Key");
  if (!key.value) return RequestRejected{"missing Shell-Invoke-Key header"};
  if (key.invalid) return RequestRejected{"Shell invoke key header value must be a string"};
  call.key = std::string(*key.value);

  const HeaderRead origin = read_header(headers, "Origin");
  if (!origin.value) return RequestRejected{"missing Origin header"};
  if (origin.invalid) return RequestRejected{"Origin header value must be a string"};
  if (!is_absolute_url(*origin.value)) return RequestRejected{"Origin header is not a valid URL"};
  call.page_url = std::string(*origin.value);

  const HeaderRead callback = read_header(headers, "Shell-Callback");
  if (!callback.value) return RequestRejected{"missing Shell-Callback header"};
  if (callback.invalid) return RequestRejected{"Shell callback header value must be a string"};
  auto callback_id = parse_u32(*callback.value);
  if (!callback_id) return RequestRejected{"Shell callback header value must be a numeric string"};
  call.callback_id = *callback_id;

  const HeaderRead error = read_header(headers, "Shell-Error");
  if (!error.value) return RequestRejected{"missing Shell-Error header"};
  if (error.invalid) return RequestRejected{"Shell error header value must be a string"};
  auto error_id = parse_u32(*error.value);
  if (!error_id) return RequestRejected{"Shell error header value must be a numeric string"};
  call.error_id = *error_id;

  // An unsupported type is reported only after the other headers have passed: a "text/plain"
  // request without a key hears about the key, not the type.
  if (essence == kOctetStream) {
    pending.body_type = BodyType::kRaw;
  } else if (essence == kJson) {
    pending.body_type = BodyType::kJson;
  } else {
    return RequestRejected{"content type " + content_type + " is not implemented"};
  }
  // An empty placeholder for both body types; body_type tells how the bytes are to be read later.
  call.body = RawBytes{};
  call.headers = headers;
  return pending;
}

std::expected<CallBody, std::string> parse_call_body(BodyType type, RawBytes bytes) {
  if (type == BodyType::kRaw) return CallBody{std::move(bytes)};
  // The JSON is parsed from a view of the bytes, without a copy, and the capacity tells the parser
  // how large their allocation is.
  auto value = parse_json_input(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                bytes.capacity());
  if (!value) return std::unexpected(std::move(value.error()));
  return CallBody{std::move(*value)};
}

HttpResponse preflight_response() {
  HttpResponse response;
  response.headers.emplace_back("Content-Type", "text/plain");
  // The browser asks before sending the Shell headers or a JSON content type; without this
  // permission it would not send the POST. POST itself needs no allowed-methods header.
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  add_common_headers(response);
  return response;
}

HttpResponse method_refused_response() {
  HttpResponse response = text_response(405, "only POST and OPTIONS are allowed", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return response;
}

HttpResponse rejected_response(std::string_view text) {
  HttpResponse response = text_response(500, text, "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return response;
}

HttpResponse reply_response(BridgeReply reply) {
  HttpResponse response;
  std::string_view type = "application/json";
  std::string_view outcome = "ok";
  if (auto* json = std::get_if<OkJson>(&reply)) {
    response.body.assign(json->text.begin(), json->text.end());
  } else if (auto* raw = std::get_if<OkRaw>(&reply)) {
    type = "application/octet-stream";
    response.body = std::move(raw->bytes);  // replies run to many MiB
  } else {
    // A command's error leaves the status untouched, so Shell-Response is what sets it apart from
    // a successful JSON reply. Status 500 is kept for requests that were rejected.
    outcome = "error";
    const std::string text = dump_lossy(std::get<ErrorValue>(reply).value);
    response.body.assign(text.begin(), text.end());
  }
  response.headers.emplace_back("Shell-Response", std::string(outcome));
  response.headers.emplace_back("Content-Type", std::string(type));
  add_common_headers(response);
  return response;
}

}  // namespace orvalis
