#include "window/downloads/download_naming.hpp"

#include <utility>

namespace orvalis {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // A UTF-8 sequence is at most 4 bytes: back up over at most 3 continuation
  // bytes (more means the text is not UTF-8 there, so cut where asked).
  std::size_t end = limit;
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = limit;
  return std::string(text.substr(0, end));
}

// Splits "name.ext" at the last dot; a leading dot is part of the stem.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string fit(const std::string& stem, const std::string& suffix) {
  if (stem.size() + suffix.size() <= kMaxNameBytes) return stem + suffix;
  std::string cut_stem = suffix.size() < kMaxNameBytes ? cut_utf8(stem, kMaxNameBytes - suffix.size()) : "";
  // A stem cut away entirely would leave only ".ext", a hidden file.
  if (cut_stem.empty()) return cut_utf8(stem + suffix, kMaxNameBytes);
  return cut_stem + suffix;
}

// Leading and trailing spaces and dots make names that hide or vanish.
std::string trim_name(const std::string& name) {
  std::size_t begin = name.find_first_not_of(" .");
  if (begin == std::string::npos) return "";
  std::size_t last = name.find_last_not_of(" .");
  return name.substr(begin, last - begin + 1);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::size_t slash = suggested.rfind('/');
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    name.push_back(c);
  }
  name = trim_name(name);
  auto [stem, ext] = split_extension(name);
  // Cutting can expose a space or dot at either end again.
  name = trim_name(fit(stem, ext));
  return name.empty() ? "download" : name;
}

std::string numbered_download_name(std::string_view safe_name, unsigned n) {
  if (n == 0) return std::string(safe_name);
  auto [stem, ext] = split_extension(std::string(safe_name));
  return fit(stem, " (" + std::to_string(n) + ")" + ext);
}

}  // namespace orvalis
