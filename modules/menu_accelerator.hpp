#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace orvalis {

// A menu shortcut as pages write it: modifiers and one key joined by "+",
// e.g. "CmdOrCtrl+Shift+Q", "Alt+F4", "Ctrl+Plus". Modifier names are read
// without regard to case; "CmdOrCtrl" (and its spellings) is Control here,
// "Super", "Meta" and "Cmd" the Super key.
struct Accelerator {
  bool control = false, shift = false, alt = false, super = false;
  std::string key;  // the toolkit's key name: "q", "F4", "plus", "Return"
  // In the toolkit's accelerator syntax: "<Control><Shift>q".
  std::string toolkit_text() const;
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace orvalis
