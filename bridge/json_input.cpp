#include "bridge/json_input.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "bridge/json_dom.hpp"

namespace orvalis {
namespace {

static_assert(kJsonReadPadding == simdjson::SIMDJSON_PADDING);

using nlohmann::json;

// A parser's buffers grow to its largest text; one that has read more than
// this is freed after use rather than kept for the next call.
constexpr std::size_t kKeptParserCapacity = std::size_t{64} << 10;

thread_local std::unique_ptr<simdjson::dom::parser> spare_parser;

std::unique_ptr<simdjson::dom::parser> borrow_parser() {
  if (spare_parser) return std::move(spare_parser);
  auto parser = std::make_unique<simdjson::dom::parser>();
  // The depth is kept when the buffers grow; a failed allocation fails the parse.
  [[maybe_unused]] const auto allocated = parser->allocate(4096, kMaxJsonDepth);
  return parser;
}

void return_parser(std::unique_ptr<simdjson::dom::parser> parser) {
  if (parser && !spare_parser && parser->capacity() <= kKeptParserCapacity) spare_parser = std::move(parser);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of the "\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!is_hex(text[i])) return -1;
    const char c = text[i];
    unit = unit * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return unit;
}

// Whether an integer literal (digits, optional leading '-') is beyond 64 bits,
// where nlohmann reads it as a floating-point number.
bool beyond_64_bits(std::string_view literal) {
  const bool negative = !literal.empty() && literal.front() == '-';
  std::string_view digits = negative ? literal.substr(1) : literal;
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

// The text with what nlohmann or JSON.stringify allow and the fast parser
// refuses rewritten, or nothing when there is none: an escaped lone
// surrogate becomes "\ufffd" (JSON.stringify writes lone surrogates as
// escapes), an integer beyond 64 bits gets ".0" (read as a double, as
// nlohmann reads it). Best effort on invalid text, which fails again later.
std::optional<std::string> mend(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text[0, copied) is in `out`
  bool changed = false;
  auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
    out.append(text, copied, at - copied);
    out.append(with);
    copied = at + length;
    changed = true;
  };
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\') {
        const int unit = escaped_unit(text, i);
        if (unit < 0) {
          ++i;  // a one-character escape
          continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        const int next = high ? escaped_unit(text, i + 6) : -1;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
          i += 11;  // a whole pair
        } else {
          if (high || low) replace(i, 6, "\\ufffd");
          i += 5;
        }
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      const bool integer = end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
      if (integer && beyond_64_bits(text.substr(i, end - i))) replace(end, 0, ".0");
      while (end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E' || text[end] == '+' ||
                                   text[end] == '-' || (text[end] >= '0' && text[end] <= '9')))
        ++end;
      i = end - 1;
    }
  }
  if (!changed) return std::nullopt;
  out.append(text, copied);
  return out;
}

struct TooDeep {};

// nlohmann's own reading, for its error texts (and for what it accepts and
// the fast parser does not).
std::expected<json, std::string> nlohmann_parse(std::string_view text) {
  auto limit = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw TooDeep{};
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), limit);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const TooDeep&) {
    return std::unexpected("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
}

// Whether a string's bytes go out as they are (no quote, backslash or control character).
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) plain[static_cast<std::size_t>(c)] = c >= 0x20 && c != '"' && c != '\\';
  return plain;
}();

// Whether any of the eight bytes of `word` is a quote, a backslash or below 0x20.
bool needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
  return (zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\')) | below_space) != 0;
}

void write_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight plain bytes at a time; a word with something to escape goes byte by byte.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (needs_escape(word)) break;
      i += 8;
    }
    if (i >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kPlainByte[byte]) continue;
    out.append(text, from, i - from);
    from = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      }
    }
  }
  out.append(text, from);
  out.push_back('"');
}

// False when a string somewhere is not UTF-8 (dump() decides what then happens).
bool write_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (!simdjson::validate_utf8(text.data(), text.size())) return false;
      write_string(out, text);
      return true;
    }
    case json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (!simdjson::validate_utf8(name.data(), name.size())) return false;
        write_string(out, name);
        out.push_back(':');
        if (!write_value(out, member)) return false;
      }
      out.push_back('}');
      return true;
    }
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        if (!write_value(out, element)) return false;
      }
      out.push_back(']');
      return true;
    }
    case json::value_t::null:
      out += "null";
      return true;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    default:  // numbers and the rest, as nlohmann writes them
      out += value.dump();
      return true;
  }
}

}  // namespace

std::expected<JsonDom, std::string> JsonDom::parse(std::string_view text, std::size_t capacity) {
  JsonDom dom;
  dom.parser_ = borrow_parser();
  auto attempt = [&](std::string_view candidate, std::size_t readable) {
    static constexpr char kNoText[] = "";
    if (candidate.data() == nullptr) candidate = kNoText;  // an empty body has no buffer
    const bool padded = readable >= candidate.size() + simdjson::SIMDJSON_PADDING;
    auto result = dom.parser_->parse(candidate.data(), candidate.size(), !padded);
    if (result.error()) return false;
    dom.root_ = result.value_unsafe();
    return true;
  };
  if (attempt(text, capacity)) return dom;
  const std::optional<std::string> mended = mend(text);
  if (mended && attempt(*mended, mended->capacity())) return dom;
  // What the fast parser refuses: nlohmann has the last word, and its text
  // is the error a page sees.
  auto value = nlohmann_parse(mended ? std::string_view(*mended) : text);
  if (!value) return std::unexpected(std::move(value.error()));
  // Accepted there (a number out of a double's range reads as infinity,
  // written as null): read its own writing.
  const std::string rewritten = value->dump(-1, ' ', false, json::error_handler_t::replace);
  if (attempt(rewritten, rewritten.capacity())) return dom;
  return std::unexpected(std::string("parse error: the JSON text cannot be read"));
}

JsonDom::JsonDom(JsonDom&&) noexcept = default;
JsonDom& JsonDom::operator=(JsonDom&&) noexcept = default;
JsonDom::~JsonDom() { return_parser(std::move(parser_)); }

json to_json(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      json object = json::object();
      for (auto [name, member] : simdjson::dom::object(element)) object[std::string(name)] = to_json(member);
      return object;
    }
    case element_type::ARRAY: {
      json array = json::array();
      const simdjson::dom::array elements(element);
      array.get_ref<json::array_t&>().reserve(elements.size());
      for (auto member : elements) array.push_back(to_json(member));
      return array;
    }
    case element_type::STRING:
      return json(std::string(element.get_string().value_unsafe()));
    case element_type::INT64: {
      const std::int64_t n = element.get_int64().value_unsafe();
      return n >= 0 ? json(static_cast<std::uint64_t>(n)) : json(n);
    }
    case element_type::UINT64:
      return json(element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return json(element.get_double().value_unsafe());
    case element_type::BOOL:
      return json(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      break;
  }
  return json(nullptr);
}

const char* dom_type_name(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT:
      return "object";
    case element_type::ARRAY:
      return "array";
    case element_type::STRING:
      return "string";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return "number";
    case element_type::BOOL:
      return "boolean";
    case element_type::NULL_VALUE:
      break;
  }
  return "null";
}

std::expected<json, std::string> parse_json_input(std::string_view text, std::size_t capacity) {
  auto dom = JsonDom::parse(text, capacity);
  if (!dom) return std::unexpected(std::move(dom.error()));
  return to_json(dom->root());
}

std::string write_json(const json& value) {
  std::string out;
  if (value.is_string()) out.reserve(value.get_ref<const std::string&>().size() + 2);
  if (write_value(out, value)) return out;
  return value.dump();  // throws the type_error dump() gives for text that is not UTF-8
}

std::string dump_lossy(const json& value) {
  std::string out;
  if (write_value(out, value)) return out;
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orvalis
