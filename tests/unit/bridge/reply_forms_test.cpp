/*
 * Pins the exact JavaScript text that carries replies, channel messages and events into the page.
 * Payloads arrive as JSON text and are written as a plain literal, wrapped in JSON.parse, or
 * handed to a store function whose returned id the page uses to fetch them. The size tests sit on
 * both sides of each limit, so moving a limit by one byte breaks them. Most checks compare whole
 * strings, which means that even a change of spacing in a script has to be repeated here.
 */
#include "bridge/reply_forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

// JSON text of exactly `size` bytes: an object holding one string.
std::string json_object_of(std::size_t size) {
  // The opening takes 6 bytes and the closing 2, so a size of 10 gets two 'x' characters. Sizes
  // below 8 would wrap the unsigned subtraction and ask for an enormous string.
  std::string text = "{\"a\":\"";
  text.append(size - text.size() - 2, 'x');
  text += "\"}";
  return text;
}

// Stands in for the channel store: it keeps what it is given and returns ids from 42 upwards,
// since the size is read after the push. The returned function captures `this`, so the Store must
// outlive it.
struct Store {
  std::vector<ChannelData> stored;
  std::function<std::uint32_t(ChannelData)> fn() {
    return [this](ChannelData data) {
      stored.push_back(std::move(data));
      return static_cast<std::uint32_t>(41 + stored.size());
    };
  }
};

TEST(ReplyForms, CallbackForm) {
  // The payload is JSON text and goes in as it is, while the console message is plain text and has
  // to be quoted and escaped into a literal.
  EXPECT_EQ(callback_script(7, "null"), "window.__SHELL_INTERNALS__.runCallback(7, null)");
  EXPECT_EQ(console_error_script("bad \"x\"\n"), "console.error(\"bad \\\"x\\\"\\n\")");
}

TEST(ReplyForms, JsonParseFormAbove10240BytesForObjectsAndArrays) {
  // The limit is exclusive: 10240 bytes stay a literal and 10241 are wrapped.
  EXPECT_EQ(callback_data(json_object_of(10240)), json_object_of(10240));
  const std::string big = json_object_of(10241);
  EXPECT_EQ(callback_data(big), "JSON.parse('" + big + "')");
  // Only objects and arrays; a long string stays a literal.
  const std::string long_string = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_EQ(callback_data(long_string), long_string);
  // With its brackets the array is 10242 bytes long, just over the limit.
  const std::string big_array = "[" + std::string(10240, '1') + "]";
  EXPECT_EQ(callback_data(big_array).substr(0, 13), "JSON.parse('[");

  // Backslashes and single quotes are escaped; nothing else is touched.
  std::string quoted = "{\"a\":\"it's \\\"q\\\" \\\\ \\n\",\"b\":\"";
  // Pads the text to 10300 bytes before the closing two, so that it is long enough for the
  // JSON.parse form, the only one that adds escapes.
  quoted.append(10300 - quoted.size(), 'z');
  quoted += "\"}";
  const std::string form = callback_data(quoted);
  // Each backslash is doubled and the single quote gains one, so \n in the JSON text becomes \\n
  // in the script. The script literal removes that layer again, and JSON.parse receives the
  // original text.
  const std::string expected_start = "JSON.parse('{\"a\":\"it\\'s \\\\\"q\\\\\" \\\\\\\\ \\\\n\",";
  EXPECT_EQ(form.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(form.substr(form.size() - 4), "\"}')");
}

// In a script literal a "__proto__" key sets the prototype instead of making
// a member; JSON.parse makes the member, as the value has it.
TEST(ReplyForms, AProtoKeyIsAlwaysWrittenInTheJsonParseForm) {
  // Far below the size limit, so only the key can be what brings about the wrapped form.
  const std::string proto = "{\"__proto__\":{\"admin\":true}}";
  EXPECT_EQ(callback_data(proto), "JSON.parse('" + proto + "')");
  const std::string escaped = "{\"\\u005f_proto__\":1}";
  EXPECT_EQ(callback_data(escaped), "JSON.parse('{\"\\\\u005f_proto__\":1}')");
  // Event payloads, listener targets and channel messages need the same treatment, as each is
  // written into a script too.
  EXPECT_NE(event_script("e", proto, {}).find("payload: JSON.parse('"), std::string::npos);
  EXPECT_NE(listen_script("e", 1, proto, 2).find("target: JSON.parse('"), std::string::npos);
  Store store;
  EXPECT_EQ(channel_script(OkJson{proto}, 3, std::nullopt, store.fn()),
            "window.__SHELL_INTERNALS__.runCallback(3, JSON.parse('" + proto + "'))");
  EXPECT_EQ(callback_data("{\"proto\":1}"), "{\"proto\":1}") << "other keys stay plain";
}

TEST(ReplyForms, JsonParseFormIsNotWrittenWhereItWouldReachTheStringLimit) {
  // The escapes count: 11000 bytes with 1000 quotes make a form of 12014 characters.
  std::string text = "[\"" + std::string(1000, '\'') + std::string(11000 - 1004, 'q') + "\"]";
  ASSERT_EQ(text.size(), 11000u);
  // The form must be strictly shorter than the limit: 11000 bytes, 1000 escapes and 14 characters
  // of wrapper make 12014, which fits under 12015 but not under 12014. Otherwise the text falls
  // back to the plain literal, whatever its size.
  EXPECT_EQ(callback_data(text, 12015).substr(0, 12), "JSON.parse('");
  EXPECT_EQ(callback_data(text, 12014), text);
  EXPECT_EQ(callback_data(text, 12013), text);
}

TEST(ReplyForms, ChannelThresholds) {
  Store store;
  // Raw bytes are written inline up to 1023 and stored from 1024. For JSON text the same step lies
  // between 8191 and 8192.
  const RawBytes raw1023(1023, 7);
  auto inline_raw = channel_script(OkRaw{raw1023}, 5, std::nullopt, store.fn());
  EXPECT_EQ(inline_raw, "window.__SHELL_INTERNALS__.runCallback(5, new Uint8Array(" + bytes_as_json_array(raw1023) +
                            ").buffer)");
  EXPECT_TRUE(store.stored.empty());

  auto fetched_raw = channel_script(OkRaw{RawBytes(1024, 7)}, 5, std::nullopt, store.fn());
  // The script holds only the id that the store returned, 42 for the first item. The page sends it
  // back in a header and passes the response to the same callback.
  EXPECT_EQ(fetched_raw,
            "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { "
            "'Shell-Channel-Id': '42' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(5, response))"
            ".catch(console.error)");
  ASSERT_EQ(store.stored.size(), 1u);
  EXPECT_EQ(std::get<OkRaw>(store.stored[0]).bytes.size(), 1024u);

  const std::string json8191 = json_object_of(8191);
  EXPECT_EQ(channel_script(OkJson{json8191}, 5, std::nullopt, store.fn()), callback_script(5, json8191));
  // Still one item, which shows that the 8191-byte message did not pass through the store.
  EXPECT_EQ(store.stored.size(), 1u);
  EXPECT_NE(
      channel_script(OkJson{json_object_of(8192)}, 5, std::nullopt, store.fn()).find("'Shell-Channel-Id': '43'"),
      std::string::npos);
  ASSERT_EQ(store.stored.size(), 2u);
  EXPECT_EQ(std::get<OkJson>(store.stored[1]).text, json_object_of(8192));
}

TEST(ReplyForms, PageChannelsWrapEachMessageWithItsIndex) {
  Store store;
  EXPECT_EQ(channel_script(OkJson{"[1]"}, 9, 3, store.fn()),
            "window.__SHELL_INTERNALS__.runCallback(9, {message: [1], index: 3})");
  // Index 0 must be wrapped like any other. Only an absent index gives the bare message, so the
  // optional has to be tested for presence and not for its value.
  EXPECT_EQ(channel_script(OkRaw{{1, 2}}, 9, 0, store.fn()),
            "window.__SHELL_INTERNALS__.runCallback(9, {message: new Uint8Array([1,2]).buffer, index: 0})");
  // A stored message gets its wrapper in the page, around the fetched response; the index is not
  // part of what is stored.
  EXPECT_NE(
      channel_script(OkJson{json_object_of(9000)}, 9, 2, store.fn())
          .find(".then((response) => window.__SHELL_INTERNALS__.runCallback(9, {message: response, index: 2}))"),
      std::string::npos);
}

// Callback 1 receives results and callback 2 errors. With `direct` false nothing is stored: JSON
// of any size goes inline and raw bytes become a plain number array. With `direct` true raw bytes
// arrive as a buffer, and the large replies are stored and fetched.
TEST(ReplyForms, MessageRepliesFollowTheDirectRule) {
  struct Case {
    BridgeReply reply;
    bool direct;
    std::string script;
    std::size_t stored;
  };
  const std::string big = json_object_of(9000);
  const std::string huge = json_object_of(20000);
  // 9000 bytes lie above the channel limit of 8192 but below the JSON.parse limit of 10240, and
  // 20000 lie above both. That is why the two sizes differ in form only when `direct` is false.
  const std::vector<Case> cases = {
      {ErrorValue{"no"}, true, "window.__SHELL_INTERNALS__.runCallback(2, \"no\")", 0},
      {ErrorValue{"no"}, false, "window.__SHELL_INTERNALS__.runCallback(2, \"no\")", 0},
      {OkJson{"\"text\""}, true, "window.__SHELL_INTERNALS__.runCallback(1, \"text\")", 0},
      {OkJson{"5"}, true, "window.__SHELL_INTERNALS__.runCallback(1, 5)", 0},
      {OkJson{"{\"a\":1}"}, true, "window.__SHELL_INTERNALS__.runCallback(1, {\"a\":1})", 0},
      {OkJson{big}, false, "window.__SHELL_INTERNALS__.runCallback(1, " + big + ")", 0},
      {OkJson{huge}, false, "window.__SHELL_INTERNALS__.runCallback(1, JSON.parse('" + huge + "'))", 0},
      {OkRaw{{1, 2}}, false, "window.__SHELL_INTERNALS__.runCallback(1, [1,2])", 0},
      {OkRaw{{1, 2}}, true, "window.__SHELL_INTERNALS__.runCallback(1, new Uint8Array([1,2]).buffer)", 0},
      {OkJson{big}, true, "", 1},
      {OkJson{huge}, true, "", 1},
      {OkRaw{RawBytes(4096, 1)}, true, "", 1},
  };
  for (const auto& c : cases) {
    // A fresh store for each case keeps the counts independent of the order of the table.
    Store store;
    const std::string script = message_reply_script(c.reply, 1, 2, c.direct, store.fn());
    if (c.stored) {
      // For stored replies only the start of the script is checked, so the empty `script` in those
      // rows is never compared.
      EXPECT_EQ(script.find("window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch'"), 0u) << script;
    } else {
      EXPECT_EQ(script, c.script);
    }
    EXPECT_EQ(store.stored.size(), c.stored) << script.substr(0, 80);
  }
}

TEST(ReplyForms, EventAndListenerScriptsEncodeEveryString) {
  const std::uint32_t ids[] = {3, 8};
  EXPECT_EQ(event_script("shell://resize", "{\"width\":1}", ids),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
            "fn({event: 'shell://resize', payload: {\"width\":1}}, [3,8]) })()");
  // A name that tries to end the literal stays inside it.
  const std::string hostile = event_script("a'); alert(1); ('\\", "null", ids);
  // Both quotes and the final backslash are escaped. Left alone, that backslash would swallow the
  // closing quote of the literal.
  EXPECT_NE(hostile.find("{event: 'a\\'); alert(1); (\\'\\\\', payload"), std::string::npos) << hostile;

  const std::string listen = listen_script("x\"y", 4, "{\"kind\":\"Any\"}", 99);
  // Here the name is a key in a double-quoted literal, so the double quote is the character to
  // escape.
  EXPECT_NE(listen.find("listeners[\"x\\\"y\"]"), std::string::npos) << listen;
  // An object without a prototype has no inherited members, so an event named "toString" finds no
  // listener that was never added.
  EXPECT_NE(listen.find("Object.create(null)"), std::string::npos);
  EXPECT_NE(listen.find("{ value: { target: {\"kind\":\"Any\"}, handlerId: 99 }, configurable: true }"),
            std::string::npos)
      << listen;
  const std::string unlisten = unlisten_script("x", 4);
  // Removing a listener must also release the callback whose id was stored as handlerId, or it
  // would stay registered.
  EXPECT_NE(unlisten.find("unregisterCallback(listener.handlerId)"), std::string::npos) << unlisten;
}

}  // namespace
}  // namespace orvalis
