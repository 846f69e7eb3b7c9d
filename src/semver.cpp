/*
 * Reads a version string into a SemVer and writes one back. parse_semver cuts the text into build,
 * pre-release and number sections, and the two helpers check each piece before it is stored. The
 * first fault ends the parse with a message, so no partly filled version reaches a caller.
 */
#include "src/semver.hpp"

#include <limits>

namespace orvalis {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// True for an empty string too, so both callers reject empty text first.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return fail("empty " + std::string(what) + " version number");
  if (!all_digits(part)) return fail("invalid character in " + std::string(what) + " version number");
  if (part.size() > 1 && part.front() == '0')
    return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : part) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit of 5 gives exactly the 64-bit maximum and
    // passes, while 6 lowers the limit to 1844674407370955160 and fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // A leading, doubled or trailing dot leaves an empty piece here: "rc." gives "rc", then an
    // empty identifier, which is refused.
    std::string_view ident =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (ident.empty()) return fail(std::string("empty identifier segment in ") + what);
    for (char c : ident)
      if (!is_ident_char(c)) return fail(std::string("unexpected character in ") + what);
    // Only purely numeric pre-release identifiers are held to this: "0" and "01a" pass, "01"
    // fails. Build metadata may contain "01".
    if (pre_release && ident.size() > 1 && ident.front() == '0' && all_digits(ident))
      return fail("invalid leading zero in pre-release identifier");
    out.emplace_back(ident);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  for (std::size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemVer v;
  std::string_view rest = text;
  // The build part comes off first because it may itself contain "-". "1.2.3-rc.1+b-7" splits into
  // build "b-7", then pre-release "rc.1", then "1.2.3". A second "+" ends up inside an identifier
  // and is refused there.
  std::size_t plus = rest.find('+');
  std::string_view build = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
  if (plus != std::string_view::npos) {
    rest = rest.substr(0, plus);
    auto ids = parse_identifiers(build, false);
    if (!ids) return std::unexpected(ids.error());
    v.build = std::move(*ids);
  }
  std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto ids = parse_identifiers(rest.substr(dash + 1), true);
    if (!ids) return std::unexpected(ids.error());
    v.pre_release = std::move(*ids);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  const char* names[3] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos) return fail("unexpected end of input while parsing version");
    if (i == 2 && dot != std::string_view::npos) return fail("unexpected character '.' after patch version number");
    auto number = parse_number(rest.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *parts[i] = *number;
    if (dot != std::string_view::npos) rest = rest.substr(dot + 1);
  }
  return v;
}

}  // namespace orvalis
