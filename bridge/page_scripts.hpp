#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

struct PageScriptOptions {
  std::string_view window_label;   // "main"
  std::string_view webview_label;  // "main"
  bool freeze_prototype = false;   // the configuration's freeze-prototype flag
  bool zoom_hotkeys = false;       // the window definition's zoom-hotkeys switch
};

// The user scripts of one web view in injection order: the window.ipc script first, then
// the bridge scripts 1..5 (and 6 when zoom_hotkeys). `init_script` is the message sender
// rendered once at start-up by render_init_script (it holds the key).
std::vector<std::string> render_page_scripts(std::string_view init_script, const PageScriptOptions& options);

// The script evaluated for a press ("mousedown") or release ("mouseup") of mouse
// button 8 or 9: it dispatches a synthetic mouse event built from `init` at the
// pointer and, when the page does not cancel it, moves in the history
// (`history_step` "back" or "forward"; empty for none).
std::string render_mouse_button_script(std::string_view event_type, const nlohmann::json& init,
                                       std::string_view history_step);

// Alt+Left / Alt+Right for every frame: back or forward after the page's own
// keydown listeners, unless one of them called preventDefault.
std::string_view history_keys_script();

}  // namespace orvalis
