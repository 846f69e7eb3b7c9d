/*
 * Checks how the arguments of a call are read: Arguments::from() accepts or rejects a whole
 * payload, and the typed getters then fetch single fields. The first two tests compare complete
 * error messages, so changing the wording means changing these tables. The last one covers
 * successful reads and the difference between optional, null and absent fields.
 */
#include "modules/arguments.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

using nlohmann::json;

Arguments args(json value) { return Arguments(std::move(value)); }

// A null payload is accepted just like an empty object, whereas arrays, plain strings and raw
// bytes are refused with the kind that was found.
TEST(Arguments, PayloadMustBeAMap) {
  struct Case {
    CallBody payload;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {json::object(), ""},
      {json(nullptr), ""},
      {json::array({1}), "invalid type: sequence, expected a map of arguments"},
      {json("label"), "invalid type: string, expected a map of arguments"},
      {RawBytes{1, 2}, "invalid type: byte array, expected a map of arguments"},
  };
  for (const auto& c : cases) {
    auto parsed = Arguments::from(c.payload);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.has_value());
    } else {
      ASSERT_FALSE(parsed) << c.error;
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }
}

TEST(Arguments, ErrorsNameTheField) {
  struct Case {
    json payload;
    // The getters return different types, so each one is wrapped into a function that drops the
    // value and keeps only the error. This lets one table hold them all.
    std::function<Result<void>(const Arguments&)> read;
    std::string error;
  };
  // Returns a reader for one field. The name is captured as a pointer, which is fine for the
  // string literals passed here.
  auto str = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.string(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  auto u32 = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.u32(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  auto num = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.number(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  auto boolean = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.boolean(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  auto bytes = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.bytes(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  auto strings = [](const char* f) {
    return [f](const Arguments& a) -> Result<void> {
      auto v = a.string_list(f);
      if (!v) return std::unexpected(v.error());
      return {};
    };
  };
  // A wrong kind gives "invalid type" and a right kind out of range "invalid value": 1.5 is the
  // former for u32, -1 the latter, as is 4294967296, one above the largest u32. A null counts as
  // missing for a required string. List errors carry a zero-based index, so 256 in {1, 256} is
  // reported at rgba[1].
  const Case cases[] = {
      {json::object(), str("label"), "missing field `label`"},
      {{{"label", nullptr}}, str("label"), "missing field `label`"},
      {{{"label", 3}}, str("label"), "invalid type: integer, expected a string (field `label`)"},
      {{{"width", "12"}}, u32("width"), "invalid type: string, expected u32 (field `width`)"},
      {{{"width", 1.5}}, u32("width"), "invalid type: floating point, expected u32 (field `width`)"},
      {{{"width", -1}}, u32("width"), "invalid value: integer `-1`, expected u32 (field `width`)"},
      {{{"width", 4294967296LL}},
       u32("width"),
       "invalid value: integer `4294967296`, expected u32 (field `width`)"},
      {{{"x", true}}, num("x"), "invalid type: boolean, expected f64 (field `x`)"},
      {{{"on", "yes"}}, boolean("on"), "invalid type: string, expected a boolean (field `on`)"},
      {{{"rgba", "abc"}}, bytes("rgba"), "invalid type: string, expected a sequence of u8 (field `rgba`)"},
      {{{"rgba", {1, 256}}}, bytes("rgba"), "invalid value: integer `256`, expected u8 (field `rgba[1]`)"},
      {{{"paths", {"a", 2}}}, strings("paths"), "invalid type: integer, expected a string (field `paths[1]`)"},
  };
  for (const auto& c : cases) {
    auto result = c.read(args(c.payload));
    ASSERT_FALSE(result) << c.payload.dump();
    EXPECT_EQ(result.error().message, c.error) << c.payload.dump();
  }
}

TEST(Arguments, ReadsValuesAndOptionalFields) {
  // The json library turns a brace list into an object only if each element is a pair starting
  // with a string. So {0, 255} becomes an array and {{"x", 1}} a nested object.
  const Arguments a = args({{"label", "main"},
                            {"width", 4294967295LL},
                            {"x", -2.5},
                            {"on", false},
                            {"rgba", {0, 255}},
                            {"gone", nullptr},
                            {"at", {{"x", 1}}}});
  EXPECT_EQ(*a.string("label"), "main");
  // The largest u32 still passes; one more is refused in the table above.
  EXPECT_EQ(*a.u32("width"), 4294967295u);
  EXPECT_EQ(*a.number("x"), -2.5);
  EXPECT_FALSE(*a.boolean("on"));
  EXPECT_EQ(*a.bytes("rgba"), (RawBytes{0, 255}));
  // For optional getters, null and absent fields both come back as an empty value, not as an
  // error.
  EXPECT_EQ(*a.optional_string("gone"), std::nullopt);
  EXPECT_EQ(*a.optional_u32("absent"), std::nullopt);
  // object() gives a nested reader with the same getters, and number() accepts the integer 1 as
  // 1.0.
  EXPECT_EQ(*a.object("at")->number("x"), 1.0);
  // require() only asks whether the field is there, so an explicit null satisfies it.
  EXPECT_TRUE(a.require("gone").has_value());
  EXPECT_EQ(a.require("absent").error().message, "missing field `absent`");
  // An optional field that is there must still have the right type.
  EXPECT_FALSE(a.optional_boolean("label"));
}

}  // namespace
}  // namespace orvalis
