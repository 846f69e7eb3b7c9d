/*
 * Reads a shortcut as a page writes it and puts it in the form GTK's accelerator parser takes.
 * parse_accelerator splits the text at each plus, reads every part but the last as a modifier and
 * lets key_name translate the last. toolkit_text writes the modifiers in a fixed order, so
 * "Shift+Ctrl+Q" and "Ctrl+Shift+Q" give the same text.
 */
#include "modules/menu_accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The characters pass as unsigned char because tolower is undefined for negative values.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Named keys: the page's name (lower case) to the toolkit's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kNamedKeys{{
    {"enter", "Return"},        {"return", "Return"},      {"tab", "Tab"},    {"space", "space"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},      {"del", "Delete"}, {"escape", "Escape"},
    {"esc", "Escape"},          {"insert", "Insert"},      {"home", "Home"},  {"end", "End"},
    {"pageup", "Page_Up"},      {"pagedown", "Page_Down"}, {"up", "Up"},      {"down", "Down"},
    {"left", "Left"},           {"right", "Right"},        {"plus", "plus"},  {"minus", "minus"},
    {"comma", "comma"},         {"period", "period"},
}};

std::optional<std::string> key_name(std::string_view key) {
  // A single letter is lowered, so "Q" gives "q" and does not imply Shift. A plus sign cannot
  // arrive here, as it is the separator; pages spell it "plus".
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key.front());
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    switch (c) {
      case '-':
        return "minus";
      case '=':
        return "equal";
      case ',':
        return "comma";
      case '.':
        return "period";
      case '/':
        return "slash";
      case ';':
        return "semicolon";
      case '\'':
        return "apostrophe";
      case '[':
        return "bracketleft";
      case ']':
        return "bracketright";
      case '\\':
        return "backslash";
      case '`':
        return "grave";
      default:
        return std::nullopt;
    }
  }
  const std::string name = lower(key);
  // At most two digits reach stoi, so it cannot overflow. "F12" gives "F12" and "f05" gives "F5",
  // while "f0" and "f25" fall through to the table and are refused as unknown.
  if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  for (const auto& [page, toolkit] : kNamedKeys)
    if (page == name) return std::string(toolkit);
  return std::nullopt;
}

}  // namespace

std::string Accelerator::toolkit_text() const {
  std::string out;
  if (control) out += "<Control>";
  if (shift) out += "<Shift>";
  if (alt) out += "<Alt>";
  if (super) out += "<Super>";
  return out + key;
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto bad = [&](std::string why) { return fail("invalid accelerator `" + std::string(text) + "`: " + why); };
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // "Ctrl+Shift+Q" has its separators at 4 and 10 and splits into "Ctrl", "Shift" and "Q". Even an
  // empty text yields one part, so parts.back() below is valid. "Ctrl++" yields "Ctrl" and two
  // empty parts and is refused.
  while (true) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    // Pointing at the chosen field lets one test catch repeats even when the spellings differ:
    // "Ctrl+CmdOrCtrl+Q" is refused because both name Control.
    bool* flag = nullptr;
    if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol" ||
        name == "cmdorcontrol" || name == "commandorctrl")
      flag = &out.control;
    else if (name == "shift")
      flag = &out.shift;
    else if (name == "alt" || name == "option")
      flag = &out.alt;
    else if (name == "super" || name == "meta" || name == "cmd" || name == "command")
      flag = &out.super;
    if (!flag) return bad(parts[i].empty() ? "an empty part" : "unknown modifier `" + std::string(parts[i]) + "`");
    if (*flag) return bad("modifier `" + std::string(parts[i]) + "` given twice");
    *flag = true;
  }
  const std::string_view key = parts.back();
  if (key.empty()) return bad("no key after the modifiers");
  auto name = key_name(key);
  if (!name) return bad("unknown key `" + std::string(key) + "`");
  out.key = *name;
  return out;
}

}  // namespace orvalis
