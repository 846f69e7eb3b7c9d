#include "bridge/label_pattern.hpp"

#include <cstddef>

namespace orvalis {
namespace {

// Labels are UTF-8: "?" stands for one character, not one byte.
std::size_t next_character(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

bool label_pattern_matches(std::string_view pattern, std::string_view label) {
  // Greedy scan that backtracks only to the last "*": linear in practice,
  // never exponential.
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      l = next_character(label, l);
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_label = next_character(label, star_label);
      l = star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace orvalis
