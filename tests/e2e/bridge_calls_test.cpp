// Calls through the bridge in the real view, from the internal origin and
// from a loopback remote page: dispatch texts, refusals and large replies on
// both transports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// An object whose JSON text is `size` bytes, with quotes and backslashes inside.
json object_of(std::size_t size) {
  std::string filler = "it's \"quoted\" \\ back";
  json value = {{"a", filler}, {"b", ""}};
  // The object is measured with "b" empty, 38 bytes including the three escaping backslashes, and
  // "b" then takes the rest: for 9000 bytes, 8962 letters that each add one byte. `size` must not
  // be below the measured length, or the unsigned subtraction wraps.
  const std::size_t now = value.dump().size();
  value["b"] = std::string(size - now, 'x');
  return value;
}

class BridgeCalls : public BridgeFixture {
 protected:
  // A fatal assertion inside start() only returns from start(); the wrapper makes it fatal here
  // too, and GoogleTest then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
};

TEST_F(BridgeCalls, DispatchTextsFromTheLocalPageAndRefusalsFromTheRemoteOne) {
  // Remote first: the stand-in's page.
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not allowed by ACL"}}));
  // The remote page gets the ACL refusal for a plugin that does not exist, while the local page
  // below learns "plugin tray not found" for the same command.
  EXPECT_EQ(invoke("plugin:tray|new"), json({{"error", "Command plugin:tray|new not allowed by ACL"}}));
  // The channel fetch gets past the ACL even from the remote page: the complaint is about its
  // missing header.
  EXPECT_EQ(invoke("plugin:__SHELL_CHANNEL__|fetch"), json({{"error", "missing channel id header"}}));

  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not found"}}));
  // The "plugin:" prefix is matched by case, so with a capital P the whole text counts as an
  // ordinary command name.
  EXPECT_EQ(invoke("Plugin:tray|new"), json({{"error", "Command Plugin:tray|new not found"}}));
  EXPECT_EQ(invoke("plugin:tray|new"), json({{"error", "plugin tray not found"}}));
  // Being local is not enough for every plugin command: this one is refused by the ACL, not
  // reported as unknown.
  EXPECT_EQ(invoke("plugin:window|set_title", {{"value", "t"}}),
            json({{"error", "Command plugin:window|set_title not allowed by ACL"}}));
  // With the header present the lookup itself runs, and fails because nothing is stored under id
  // 7.
  EXPECT_EQ(invoke("plugin:__SHELL_CHANNEL__|fetch", nullptr, {{"headers", {{"Shell-Channel-Id", "7"}}}}),
            json({{"error", "data not found"}}));
}

TEST_F(BridgeCalls, ATwentyThousandByteReplyArrivesWholeOnBothTransports) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  const json big = object_of(20000);
  ASSERT_EQ(big.dump().size(), 20000u);
  EXPECT_EQ(invoke("__e2e_echo", big), json({{"ok", big}})) << "over the custom scheme";
  // The script reports both the reply's type and its content, since a JSON array of the same
  // numbers would otherwise look alike.
  const json bytes = session_->execute_async(R"js(const done = arguments[0];
    __SHELL_INTERNALS__.invoke('__e2e_echo', new Uint8Array([0, 7, 255]))
      .then((v) => done([v instanceof ArrayBuffer, Array.from(new Uint8Array(v))]), (e) => done(String(e)));)js");
  EXPECT_EQ(bytes, json::parse("[true, [0, 7, 255]]")) << "raw bytes come back as bytes";

  // The custom scheme has to be checked before this point; the calls after it repeat the echo on
  // the other transport, adding a bare string and an array as payloads.
  block_custom_scheme();
  EXPECT_EQ(invoke("__e2e_echo", big), json({{"ok", big}})) << "over script messages";
  EXPECT_EQ(invoke("__e2e_echo", "plain"), json({{"ok", "plain"}}));
  EXPECT_EQ(invoke("__e2e_echo", json::array({1, 2})), json({{"ok", json::array({1, 2})}}));
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not found"}}));
}

// Half an emoji (what cutting a string between its code units gives) is
// written by JSON.stringify as an escaped lone surrogate: the call still
// arrives, with the half as U+FFFD, on either transport.
TEST_F(BridgeCalls, AStringHoldingHalfAnEmojiArrivesAsTheReplacementCharacterOnBothTransports) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  // The emoji is two UTF-16 code units, so slice(0, 1) and slice(1) give its two lone halves. One
  // half also serves as an object key and as a path segment, while `pair` is the whole emoji for
  // comparison.
  constexpr const char* kCutEmoji = R"js(const done = arguments[0];
    const cut = '\u{1F600}'.slice(0, 1), low = '\u{1F600}'.slice(1);
    Promise.all([
      __SHELL_INTERNALS__.invoke('__e2e_echo', {cut, low, pair: '\u{1F600}', [cut]: 1}),
      __SHELL_INTERNALS__.invoke('plugin:path|normalize', {path: '/a/./' + cut + '/'})
    ]).then(([echo, path]) => done({echo, path, codes: Array.from(echo.cut + echo.low, (c) => c.codePointAt(0))}),
            (e) => done('rejected: ' + e));)js";
  // Array.from walks code points: had both halves survived, joining them would give the single
  // code 0x1F600 instead of two 0xFFFD. The path loses its "." segment and keeps its trailing
  // slash.
  const json expected = {
      {"echo",
       {{"cut", "\xEF\xBF\xBD"}, {"low", "\xEF\xBF\xBD"}, {"pair", "\xF0\x9F\x98\x80"}, {"\xEF\xBF\xBD", 1}}},
      {"path", "/a/\xEF\xBF\xBD/"},
      {"codes", {0xFFFD, 0xFFFD}}};
  EXPECT_EQ(session_->execute_async(kCutEmoji), expected) << "over the custom scheme";
  block_custom_scheme();
  EXPECT_EQ(session_->execute_async(kCutEmoji), expected) << "over script messages";
}

TEST_F(BridgeCalls, BytePayloadsGoRawAndByteMembersAsJsonNumbers) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  // What the shell received for each payload the page passed to invoke.
  const json got = session_->execute_async(R"js(const done = arguments[0];
    const bytes = new Uint8Array([0, 7, 128, 255]);
    const payloads = {
      uint8: bytes,
      buffer: bytes.buffer,
      view: new Uint8Array(bytes.buffer, 1, 2),
      dataView: new DataView(bytes.buffer, 2),
      member: {bytes, n: 1},
      bufferMember: {buf: bytes.buffer},
    };
    const names = Object.keys(payloads);
    Promise.all(names.map((name) => __SHELL_INTERNALS__.invoke('__e2e_received', payloads[name])))
      .then((replies) => done(Object.fromEntries(names.map((name, i) => [name, replies[i]]))),
            (e) => done(String(e)));)js");
  // A rejected call comes back as a string, on which value() below would throw.
  ASSERT_TRUE(got.is_object()) << got.dump();
  auto raw = [](json value) {
    return json{{"kind", "raw"}, {"contentType", "application/octet-stream"}, {"value", std::move(value)}};
  };
  auto as_json = [](json value) {
    return json{{"kind", "json"}, {"contentType", "application/json"}, {"value", std::move(value)}};
  };
  // `view` starts at offset 1 with length 2, giving 7 and 128; `dataView` runs from offset 2 to
  // the end, giving 128 and 255.
  const std::pair<const char*, json> expected[] = {
      {"uint8", raw({0, 7, 128, 255})},
      {"buffer", raw({0, 7, 128, 255})},
      {"view", raw({7, 128})},  // only the view's own bytes
      {"dataView", raw({128, 255})},
      {"member", as_json({{"bytes", {0, 7, 128, 255}}, {"n", 1}})},
      {"bufferMember", as_json({{"buf", {0, 7, 128, 255}}})},
  };
  // A missing name yields null, which fails the comparison under that name instead of throwing.
  for (const auto& [name, want] : expected) EXPECT_EQ(got.value(name, json()), want) << name;
}

TEST_F(BridgeCalls, ANineThousandByteChannelMessageIsFetchedOnceThroughItsId) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  // 9000 bytes is above the inline limit of 8191, while the second message, [1], is far below it.
  const json message = object_of(9000);
  // The two messages may arrive in either order, as only the large one needs a fetch, so the
  // script waits for both and sorts them by index. The driver appends `done` after the passed
  // message.
  const json got = session_->execute_async(R"js(const [message, done] = arguments;
    const seen = [];
    const id = __SHELL_INTERNALS__.transformCallback((m) => {
      seen.push(m); if (seen.length === 2) done(seen.sort((a, b) => a.index - b.index)) });
    __SHELL_INTERNALS__.invoke('__e2e_channel', {channel: '__CHANNEL__:' + id, messages: [message, [1]]})
      .catch((e) => done(String(e)));)js",
                                           {message});
  ASSERT_TRUE(got.is_array() && got.size() == 2) << got.dump().substr(0, 200);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 9000-byte values.
  EXPECT_TRUE(got[0] == json({{"message", message}, {"index", 0}})) << "the 9000-byte message, wrapped";
  EXPECT_EQ(got[1], json({{"message", {1}}, {"index", 1}}));
  // The large one can only have come through the channel fetch (inline data
  // stops at 8191 bytes); its id was the process's first, now consumed.
  EXPECT_EQ(invoke("plugin:__SHELL_CHANNEL__|fetch", nullptr, {{"headers", {{"Shell-Channel-Id", "0"}}}}),
            json({{"error", "data not found"}}));
}

TEST_F(BridgeCalls, TheSchemeAnswersOptionsOtherMethodsAndBadHeadersInPlainText) {
  // Plain fetch is used in place of invoke so that the method and headers can be chosen freely.
  // `base` holds the three headers a call needs, and the later requests each spoil one thing;
  // Promise.all keeps the answers in the order asked. The escapes in the path stand for ":" and
  // "|".
  const json answers = session_->execute_async(R"js(const done = arguments[0];
    const ask = (init) => fetch('ipc://localhost/plugin%3Aapp%7Cname', init).then(
      async (r) => ({status: r.status, type: r.headers.get('Content-Type'), body: await r.text(),
                     exposed: r.headers.get('Shell-Response')}), (e) => String(e));
    const base = {'Shell-Invoke-Key': 'k', 'Shell-Callback': '1', 'Shell-Error': '2'};
    Promise.all([
      ask({method: 'OPTIONS'}),
      ask({method: 'GET'}),
      ask({method: 'PUT', body: 'x'}),
      ask({method: 'POST', body: 'x'}),
      ask({method: 'POST', body: 'x', headers: {...base, 'Shell-Callback': 'abc'}}),
      ask({method: 'POST', body: 'x', headers: {...base, 'Shell-Callback': '4294967296'}}),
      ask({method: 'POST', body: 'x', headers: {...base, 'Content-Type': 'text/html'}}),
      ask({method: 'POST', body: 'x', headers: {'Shell-Invoke-Key': 'k', 'Shell-Error': '2'}}),
    ]).then(done);)js");
  const json plain = "text/plain";
  // `exposed` is null because the page can read no Shell-Response header on these answers.
  auto answer = [&](int status, const std::string& body) {
    return json({{"status", status},
                 {"type", body.empty() ? json("text/plain") : plain},
                 {"body", body},
                 {"exposed", nullptr}});
  };
  EXPECT_EQ(answers[0], answer(200, ""));
  EXPECT_EQ(answers[1], answer(405, "only POST and OPTIONS are allowed"));
  EXPECT_EQ(answers[2], answer(405, "only POST and OPTIONS are allowed"));
  // With none of the three headers sent, the invoke key is the one reported.
  EXPECT_EQ(answers[3], answer(500, "missing Shell-Invoke-Key header"));
  EXPECT_EQ(answers[4], answer(500, "Shell callback header value must be a numeric string"));
  // 4294967296 is 2^32, one more than 32 unsigned bits hold, and is refused with the same text as
  // the letters "abc".
  EXPECT_EQ(answers[5], answer(500, "Shell callback header value must be a numeric string"));
  EXPECT_EQ(answers[6], answer(500, "content type text/html is not implemented"));
  // Key and error id are present here, so the callback header is the one found missing.
  EXPECT_EQ(answers[7], answer(500, "missing Shell-Callback header"));
}

}  // namespace
}  // namespace orvalis::e2e
