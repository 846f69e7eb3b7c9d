#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

class ShellWindow;
struct WindowDefinition;

// How the command modules reach the shell's real windows (the Shell
// implements it). Everything here is used on the main thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() const = 0;
  // The window with that label, or null when there is none (any more).
  virtual ShellWindow* find_window(std::string_view label) const = 0;
  // The definition the window was made from, or null.
  virtual const WindowDefinition* find_definition(std::string_view label) const = 0;
};

}  // namespace orvalis
