/*
 * Passes JSON texts to parse_script_message and checks the call it builds or the error text it
 * returns. One message object carries what the other transport spreads over path, headers and
 * body: command, ids, key, origin, options and payload. The payload is not placed in the call's
 * body; it is fetched through read_body, which is unset when the message has no payload. Wrong
 * input is reported through the returned error, with a text that names the member at fault where
 * there is one.
 */
#include "bridge/transport_b.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

TEST(TransportB, AMessageBecomesACall) {
  // The adjacent literals join into one message. Its ids sit on both ends of the 32-bit range, and
  // the unknown member "extra" is ignored.
  auto parsed = parse_script_message(
      R"({"cmd":"plugin:app|name","callback":4294967295,"error":0,"payload":{"a":[1]},)"
      R"("options":{"headers":{"Shell-Channel-Id":"7"},"customProtocolIpcBlocked":true},)"
      R"("__SHELL_INVOKE_KEY__":"k","__SHELL_DOCUMENT_ORIGIN__":"shell://localhost","extra":1})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->call.command, "plugin:app|name");
  EXPECT_EQ(parsed->call.callback_id, 4294967295u);
  EXPECT_EQ(parsed->call.error_id, 0u);
  // The payload is read only when asked for.
  EXPECT_TRUE(std::get<nlohmann::json>(parsed->call.body).is_null());
  // Calling an unset function would throw, so its presence is asserted first.
  ASSERT_TRUE(parsed->call.read_body);
  // In this initializer {1} becomes the array [1], and the outer pair becomes an object, giving
  // {"a":[1]}.
  EXPECT_EQ(std::get<nlohmann::json>(*parsed->call.read_body()), nlohmann::json({{"a", {1}}}));
  EXPECT_EQ(parsed->call.headers, (HeaderList{{"Shell-Channel-Id", "7"}}));
  EXPECT_TRUE(parsed->custom_protocol_blocked);
  EXPECT_EQ(parsed->call.key, "k");
  EXPECT_EQ(parsed->call.document_origin, "shell://localhost");
}

// An origin member that is not text claims none (the call cannot be local),
// and is no reason to refuse the message.
TEST(TransportB, AnOriginThatIsNotTextIsNone) {
  // The fragments start with a comma so that they can be appended to the fixed members before the
  // closing brace; the empty one leaves the origin out.
  for (const char* origin : {"", R"(,"__SHELL_DOCUMENT_ORIGIN__":null)", R"(,"__SHELL_DOCUMENT_ORIGIN__":1)",
                             R"(,"__SHELL_DOCUMENT_ORIGIN__":{"origin":"shell://localhost"})",
                             R"(,"__SHELL_DOCUMENT_ORIGIN__":["shell://localhost"])"}) {
    auto parsed = parse_script_message(
        std::string(R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k")") + origin + "}");
    ASSERT_TRUE(parsed) << origin << ": " << parsed.error();
    EXPECT_EQ(parsed->call.document_origin, std::nullopt) << origin;
  }
  // A repeated member keeps its last value, as every other one does.
  auto twice = parse_script_message(
      R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k",)"
      R"("__SHELL_DOCUMENT_ORIGIN__":"shell://localhost","__SHELL_DOCUMENT_ORIGIN__":"https://pagos.example"})");
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->call.document_origin, "https://pagos.example");
}

// Only the command, the two ids and the key are required. Options may be absent, null or an empty
// object, all of which are accepted.
TEST(TransportB, OptionsAndPayloadHaveDefaults) {
  auto parsed = parse_script_message(R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(parsed->call.headers.empty());
  EXPECT_FALSE(parsed->custom_protocol_blocked);
  EXPECT_TRUE(std::get<nlohmann::json>(parsed->call.body).is_null());
  EXPECT_FALSE(parsed->call.read_body) << "no payload, nothing to read";
  EXPECT_TRUE(
      parse_script_message(R"({"cmd":"x","callback":1,"error":2,"options":null,"__SHELL_INVOKE_KEY__":"k"})"));
  EXPECT_TRUE(
      parse_script_message(R"({"cmd":"x","callback":1,"error":2,"options":{},"__SHELL_INVOKE_KEY__":"k"})"));
}

TEST(TransportB, MalformedMessagesGiveATextForTheConsole) {
  struct Case {
    std::string text;
    std::string contains;
  };
  // An absent member gives "missing field", while one of the wrong kind is named in its own text.
  // Ids must be whole JSON numbers from 0 to 4294967295, so 1.5, "1" and 4294967296 all fail. A
  // null key does not count as a key. Nested members are named by their path, as in
  // `options.headers.a`.
  const std::vector<Case> cases = {
      {"", "parse error"},
      {"{", "parse error"},
      {"[1]", "expected an object"},
      {R"({"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":5,"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "`cmd`"},
      {R"({"cmd":"x","error":2,"__SHELL_INVOKE_KEY__":"k"})", "missing field `callback`"},
      {R"({"cmd":"x","callback":-1,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"x","callback":4294967296,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"x","callback":1.5,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"x","callback":"1","error":2,"__SHELL_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"x","callback":1,"__SHELL_INVOKE_KEY__":"k"})", "missing field `error`"},
      {R"({"cmd":"x","callback":1,"error":2})", "missing field `__SHELL_INVOKE_KEY__`"},
      {R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":null})", "`__SHELL_INVOKE_KEY__`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":[],"__SHELL_INVOKE_KEY__":"k"})", "`options`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"a":1}},"__SHELL_INVOKE_KEY__":"k"})",
       "`options.headers.a`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"customProtocolIpcBlocked":"yes"},"__SHELL_INVOKE_KEY__":"k"})",
       "customProtocolIpcBlocked"},
      {std::string(100000, '['), "nested deeper"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_script_message(c.text);
    // The error may be read only on a failed result, hence the assertion. The cut to 80 characters
    // keeps the row of 100000 brackets from filling the log.
    ASSERT_FALSE(parsed) << c.text.substr(0, 80);
    EXPECT_NE(parsed.error().find(c.contains), std::string::npos)
        << c.text.substr(0, 80) << " → " << parsed.error();
  }
}

}  // namespace
}  // namespace orvalis
