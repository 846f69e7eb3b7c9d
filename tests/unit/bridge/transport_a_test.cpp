/*
 * Calls the scheme transport's parsing and answering functions directly, with no web view. Most
 * tests start from one complete header list, change a header through `with`, and look at which
 * alternative parse_scheme_call returns: a pending call, a rejection text, a refused method or a
 * preflight. The body is parsed in a later step, by parse_call_body, according to the body type
 * that the header step stored in the pending call. The remaining tests pin the small parsers for
 * numbers, header text and media types, and the status, headers and body of the answers.
 */
#include "bridge/transport_a.hpp"
#include "bridge/json_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

// The smallest list used here that passes the header steps. The two ids differ, so reading them
// back also shows a swap of callback and error.
const HeaderList kGood = {
    {"Content-Type", "application/json"},
    {"Shell-Invoke-Key", "k3y"},
    {"Origin", "shell://localhost"},
    {"Shell-Callback", "12"},
    {"Shell-Error", "13"},
};

// Takes the list by value, so kGood itself stays unchanged and calls can be nested to alter two
// headers. Entries with exactly this name are removed first, which keeps a replaced header from
// appearing twice; the new value goes to the end of the list. With nullopt the header is just
// absent: dropping "Origin" from kGood leaves four entries.
HeaderList with(HeaderList headers, const std::string& name, std::optional<std::string> value) {
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
  if (value) headers.emplace_back(name, *value);
  return headers;
}

// Gives one comparable string for a result, so a failed expectation prints the text it got. An
// alternative other than RequestRejected, even a refused method, reads as "(accepted)".
std::string rejection(const SchemeCall& call) {
  if (auto* r = std::get_if<RequestRejected>(&call)) return r->text;
  return "(accepted)";
}

struct RejectCase {
  HeaderList headers;
  std::string text;
};

TEST(TransportA, EachHeaderStepHasItsTextAndTheFirstFailureWins) {
  const std::string high = "\xC3\xA9";  // a UTF-8 byte pair: not visible ASCII
  // Ids are unsigned 32-bit: 4294967296 is 2^32, one too many, and gets the same text as letters
  // or a sign. "application/json; charset" does not parse because its parameter has no value,
  // while "text/plain" parses well and is turned down only at the end, once the other headers have
  // passed.
  const std::vector<RejectCase> cases = {
      {with(kGood, "Content-Type", "json"), "unknown content type"},
      {with(kGood, "Content-Type", "application/"), "unknown content type"},
      {with(kGood, "Content-Type", "application/json; charset"), "unknown content type"},
      {with(kGood, "Shell-Invoke-Key", std::nullopt), "missing Shell-Invoke-Key header"},
      {with(kGood, "Shell-Invoke-Key", "k" + high), "Shell invoke key header value must be a string"},
      {with(kGood, "Origin", std::nullopt), "missing Origin header"},
      {with(kGood, "Origin", "shell://" + high), "Origin header value must be a string"},
      {with(kGood, "Origin", "null"), "Origin header is not a valid URL"},
      {with(kGood, "Origin", "/relative"), "Origin header is not a valid URL"},
      {with(kGood, "Shell-Callback", std::nullopt), "missing Shell-Callback header"},
      {with(kGood, "Shell-Callback", "1" + high), "Shell callback header value must be a string"},
      {with(kGood, "Shell-Callback", "abc"), "Shell callback header value must be a numeric string"},
      {with(kGood, "Shell-Callback", "4294967296"), "Shell callback header value must be a numeric string"},
      {with(kGood, "Shell-Callback", "-1"), "Shell callback header value must be a numeric string"},
      {with(kGood, "Shell-Error", std::nullopt), "missing Shell-Error header"},
      {with(kGood, "Shell-Error", high), "Shell error header value must be a string"},
      {with(kGood, "Shell-Error", "1.5"), "Shell error header value must be a numeric string"},
      {with(kGood, "Content-Type", "text/plain"), "content type text/plain is not implemented"},
      {with(kGood, "Content-Type", "multipart/form-data; boundary=x"),
       "content type multipart/form-data; boundary=x is not implemented"},
      // Order: the content type's parse comes first, the key before the origin,
      // the callback before the error, the unread type last.
      {with(with(kGood, "Content-Type", "??"), "Shell-Invoke-Key", std::nullopt), "unknown content type"},
      {with(with(kGood, "Shell-Invoke-Key", std::nullopt), "Origin", std::nullopt),
       "missing Shell-Invoke-Key header"},
      {with(with(kGood, "Origin", std::nullopt), "Shell-Callback", std::nullopt), "missing Origin header"},
      {with(with(kGood, "Shell-Callback", "x"), "Shell-Error", std::nullopt),
       "Shell callback header value must be a numeric string"},
      {with(with(kGood, "Content-Type", "text/html"), "Shell-Error", std::nullopt), "missing Shell-Error header"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejection(parse_scheme_call("POST", "/plugin%3Aapp%7Cname", c.headers)), c.text);
  }
}

TEST(TransportA, AGoodRequestBecomesACallWithItsUnreadBodyType) {
  auto parsed = parse_scheme_call("POST", "/plugin%3Awindow%7Cinner_size", kGood);
  auto* pending = std::get_if<PendingCall>(&parsed);
  // The assertion stops the test here on a rejection and prints its text; the lines below
  // dereference the pointer.
  ASSERT_NE(pending, nullptr) << rejection(parsed);
  EXPECT_EQ(pending->call.command, "plugin:window|inner_size");
  EXPECT_EQ(pending->call.key, "k3y");
  EXPECT_EQ(pending->call.page_url, "shell://localhost");
  EXPECT_EQ(pending->call.callback_id, 12u);
  EXPECT_EQ(pending->call.error_id, 13u);
  EXPECT_EQ(pending->body_type, BodyType::kJson);
  // The call keeps the full header list in its order, including the headers that were also parsed
  // into fields.
  EXPECT_EQ(pending->call.headers, kGood);
}

TEST(TransportA, ContentTypeDecidesHowTheBodyIsRead) {
  struct Case {
    std::optional<std::string> type;
    BodyType body;
  };
  // A missing type means raw bytes, and so does a value with characters outside visible ASCII,
  // unlike the key, origin and id headers, where such a value is a rejection. Letter case and
  // parameters do not affect the choice.
  const std::vector<Case> cases = {
      {std::nullopt, BodyType::kRaw},
      {"application/octet-stream", BodyType::kRaw},
      {"Application/JSON", BodyType::kJson},
      {"application/json; charset=utf-8", BodyType::kJson},
      {"application/json;charset=\"utf-8\"", BodyType::kJson},
      {"application/json\x01", BodyType::kRaw},  // not visible ASCII: taken as bytes
      {"application/json\xC3\xA9", BodyType::kRaw},
  };
  for (const auto& c : cases) {
    auto parsed = parse_scheme_call("POST", "/x", with(kGood, "Content-Type", c.type));
    auto* pending = std::get_if<PendingCall>(&parsed);
    ASSERT_NE(pending, nullptr) << c.type.value_or("(none)") << ": " << rejection(parsed);
    EXPECT_EQ(pending->body_type, c.body) << c.type.value_or("(none)");
  }
}

TEST(TransportA, CommandIsDecodedByteWiseWithReplacementCharacters) {
  // One leading slash is dropped and the escapes become bytes before UTF-8 is checked, so the
  // three bytes E2 82 AC form one character. A lone FF is not UTF-8 and turns into U+FFFD (EF BF
  // BD), whereas "%zz" is no escape and stays as written. An empty command is still a parsed call.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/plugin%3Aapp%7Cname", "plugin:app|name"},
      {"/a%20b", "a b"},
      {"/%E2%82%AC", "\xE2\x82\xAC"},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/%zz", "%zz"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, command] : cases) {
    auto parsed = parse_scheme_call("POST", path, kGood);
    ASSERT_TRUE(std::holds_alternative<PendingCall>(parsed)) << path;
    EXPECT_EQ(std::get<PendingCall>(parsed).call.command, command) << path;
  }
}

TEST(TransportA, MethodsOtherThanPostAreNotParsed) {
  // A preflight carries none of the call's headers, so the method has to be decided before the
  // header steps; an empty list would otherwise be rejected.
  EXPECT_TRUE(std::holds_alternative<PreflightAsked>(parse_scheme_call("OPTIONS", "/x", {})));
  // Method names compare with case, which is why "post" is refused even with good headers.
  for (const char* method : {"GET", "PUT", "DELETE", "HEAD", "post", ""})
    EXPECT_TRUE(std::holds_alternative<MethodRefused>(parse_scheme_call(method, "/x", kGood))) << method;
}

TEST(TransportA, UnsignedThirtyTwoBitBounds) {
  EXPECT_EQ(parse_u32("0"), 0u);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  // Thirteen digits, yet accepted: the limit is on the value and not on the length of the text.
  EXPECT_EQ(parse_u32("0004294967295"), 4294967295u);
  // The twenty-digit row goes past 64 bits as well, so an overflow must be detected and not wrap
  // into the range.
  for (const char* bad : {"4294967296", "99999999999999999999", "-1", "+1", "", " 1", "1 ", "0x10", "abc", "1e3"})
    EXPECT_FALSE(parse_u32(bad)) << bad;
}

TEST(TransportA, VisibleAsciiAllowsSpaceTildeAndTabOnly) {
  EXPECT_TRUE(is_visible_ascii(" ~\tabc"));
  // 1F and 7F are the neighbours of the allowed range from space (20) to tilde (7E). The zero byte
  // is built with a count, since a string made from a plain literal would end before it.
  for (const std::string& bad :
       {std::string("\x1F"), std::string("\x7F"), std::string("\x80"), std::string(1, '\0'), std::string("a\r\nb")})
    EXPECT_FALSE(is_visible_ascii(bad));
}

TEST(TransportA, MediaTypeEssence) {
  EXPECT_EQ(media_type_essence("text/plain"), "text/plain");
  EXPECT_EQ(media_type_essence(" Text/Plain ;q=1"), "text/plain");
  // The semicolon inside the quotes belongs to the value of x and does not start a new parameter.
  EXPECT_EQ(media_type_essence("a/b; x=\"y;z\"; w=v"), "a/b");
  // Empty parameters are allowed anywhere, as in HTTP's grammar.
  EXPECT_EQ(media_type_essence("application/json;;charset=utf-8"), "application/json");
  EXPECT_EQ(media_type_essence("application/json; ; ;"), "application/json");
  // Both halves of the type must be present and free of spaces, and a parameter needs a name, an
  // equals sign and a closed quote.
  for (const char* bad : {"", "text", "/plain", "text/", "te xt/plain", "text/plain x", "text/plain;=v",
                          "text/plain;x", "text/plain;x=\"open"})
    EXPECT_FALSE(media_type_essence(bad)) << bad;
}

TEST(TransportA, BodyByType) {
  const RawBytes text = {'{', '"', 'a', '"', ':', '1', '}'};
  auto raw = parse_call_body(BodyType::kRaw, text);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::get<RawBytes>(*raw), text);
  auto json = parse_call_body(BodyType::kJson, text);
  ASSERT_TRUE(json);
  EXPECT_EQ(std::get<nlohmann::json>(*json), nlohmann::json({{"a", 1}}));

  auto broken = parse_call_body(BodyType::kJson, RawBytes{'{'});
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
  // An empty JSON body is an error, not a null value.
  EXPECT_FALSE(parse_call_body(BodyType::kJson, {}));

  // Deep nesting is refused before anything walks it.
  RawBytes deep(100000, '[');
  // These brackets are never closed, so the input is malformed too; checking for this text shows
  // that the depth is what gets reported.
  auto too_deep = parse_call_body(BodyType::kJson, deep);
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().find("nested deeper"), std::string::npos) << too_deep.error();
  // Equal numbers of opening and closing brackets make a valid document, one level short of
  // kMaxJsonDepth.
  RawBytes fine(static_cast<std::size_t>(kMaxJsonDepth - 1), '[');
  fine.insert(fine.end(), static_cast<std::size_t>(kMaxJsonDepth - 1), ']');
  EXPECT_TRUE(parse_call_body(BodyType::kJson, fine));
}

// Headers that a page of another origin needs to read the answer: without the expose header, its
// script could not see Shell-Response. Content-Type is only required to be present, as its value
// differs by answer and is compared by the callers.
void expect_common(const HttpResponse& response) {
  EXPECT_EQ(find_header(response.headers, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(find_header(response.headers, "Access-Control-Expose-Headers"), "Shell-Response");
  EXPECT_TRUE(find_header(response.headers, "Content-Type"));
}

TEST(TransportA, Answers) {
  auto preflight = preflight_response();
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(find_header(preflight.headers, "Access-Control-Allow-Headers"), "*");
  EXPECT_TRUE(preflight.body.empty());
  expect_common(preflight);

  auto refused = method_refused_response();
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), "only POST and OPTIONS are allowed");
  EXPECT_EQ(find_header(refused.headers, "Content-Type"), "text/plain");
  expect_common(refused);

  auto rejected = rejected_response("missing Origin header");
  EXPECT_EQ(rejected.status, 500);
  EXPECT_EQ(find_header(rejected.headers, "Content-Type"), "text/plain");
  expect_common(rejected);

  struct Case {
    BridgeReply reply;
    std::string outcome, type, body;
  };
  // An error reply also has status 200; the page tells the two apart by Shell-Response. The error
  // text is encoded as JSON and gains quotes in the body, while OkJson already holds JSON text and
  // is sent unchanged.
  const std::vector<Case> cases = {
      {OkJson{"{\"a\":1}"}, "ok", "application/json", "{\"a\":1}"},
      {OkRaw{{1, 2}}, "ok", "application/octet-stream", "\x01\x02"},
      {ErrorValue{"plugin tray not found"}, "error", "application/json", "\"plugin tray not found\""},
  };
  for (const auto& c : cases) {
    auto response = reply_response(c.reply);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(find_header(response.headers, "Shell-Response"), c.outcome);
    EXPECT_EQ(find_header(response.headers, "Content-Type"), c.type);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.body);
    expect_common(response);
  }
}

}  // namespace
}  // namespace orvalis
