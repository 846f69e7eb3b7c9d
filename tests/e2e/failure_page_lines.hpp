#pragma once

// What the shell's failure page writes on standard error, one line a step,
// for the main web view; tests tell the causes of its tries apart by them.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvalis::e2e {

// A try of the shell's own (written before its request goes out), by cause.
inline constexpr std::string_view kTryAfterWait = "web view main: trying the failed load again: its wait of ";
inline constexpr std::string_view kTryNetworkBack =
    "web view main: trying the failed load again: the network is back";
inline constexpr std::string_view kAnyTry = "web view main: trying the failed load again: ";
// The page shown, and whether it will try by itself.
inline constexpr std::string_view kWillTry =
    "web view main: the load failed; the shell's page is shown and tries again";
inline constexpr std::string_view kWillNotTry =
    "web view main: the shell's page is shown; it does not try the load again by itself";
// Another document took the page's place: its tries end.
inline constexpr std::string_view kTriesEnded =
    "web view main: a page took the place of the shell's page; its tries end";

inline std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace orvalis::e2e
