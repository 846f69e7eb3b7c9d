#pragma once

// The bridge's JSON reader underneath parse_json_input, for parsers that read
// fields straight from the checked text instead of building a tree first
// (transport B's envelope). Only the bridge's parse functions include this.

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvalis {

// One JSON text, checked in full (syntax, UTF-8, nesting up to
// kMaxJsonDepth), readable without a tree. Accepts what nlohmann accepts,
// and escaped lone surrogates as U+FFFD; errors are nlohmann's texts.
class JsonDom {
 public:
  static std::expected<JsonDom, std::string> parse(std::string_view text, std::size_t capacity = 0);
  JsonDom(JsonDom&&) noexcept;
  JsonDom& operator=(JsonDom&&) noexcept;
  ~JsonDom();

  // Valid while this document lives.
  simdjson::dom::element root() const { return root_; }

 private:
  JsonDom() = default;
  std::unique_ptr<simdjson::dom::parser> parser_;
  simdjson::dom::element root_;
};

// The element as an nlohmann value: non-negative integers unsigned, the
// last of repeated member names kept, as nlohmann's own parser does.
nlohmann::json to_json(simdjson::dom::element element);

// nlohmann's type_name() for the element ("object", "string", "number"...).
const char* dom_type_name(simdjson::dom::element element);

}  // namespace orvalis
