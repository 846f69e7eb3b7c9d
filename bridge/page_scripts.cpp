/*
 * Assembles the JavaScript for a web view from compiled-in texts and per-view values. The
 * resulting list is positional: ipc, globals, init script, labels, bridge core, modules, then zoom
 * if asked for, so it has six or seven entries. Variable parts are filled in either by replacing
 * placeholders or by passing JSON literals as call arguments.
 */
#include "bridge/page_scripts.hpp"

#include <array>
#include <utility>

#include "bridge/init_script.hpp"

namespace orvalis {

// The script texts compiled in from bridge/scripts/ (see CMakeLists.txt).
std::string_view page_script_ipc();
std::string_view page_script_globals();
std::string_view page_script_metadata();
std::string_view page_script_freeze_prototype();
std::string_view page_script_pattern();
std::string_view page_script_dispatcher();
std::string_view page_script_core();
std::string_view page_script_event();
std::string_view page_script_path_module();
std::string_view page_script_event_module();
std::string_view page_script_window_module();
std::string_view page_script_zoom();
std::string_view page_script_mouse_button();
std::string_view page_script_history_keys();

namespace {

// Each part is a statement of its own; a line break keeps them apart.
void append_part(std::string& script, std::string_view part) {
  if (!script.empty()) script += '\n';
  script += part;
}

}  // namespace

std::vector<std::string> render_page_scripts(std::string_view init_script, const PageScriptOptions& options) {
  std::vector<std::string> scripts;
  scripts.emplace_back(page_script_ipc());
  scripts.emplace_back(page_script_globals());
  scripts.emplace_back(init_script);

  const std::array<std::pair<std::string_view, std::string>, 2> labels = {{
      {"@@WINDOW_LABEL@@", script_literal(options.window_label)},
      {"@@WEBVIEW_LABEL@@", script_literal(options.webview_label)},
  }};
  scripts.push_back(render_template(page_script_metadata(), labels));

  std::string combined;
  // When on, this part runs ahead of the other four in the same script; when off, the pattern part
  // starts the text without a leading line break.
  if (options.freeze_prototype) append_part(combined, page_script_freeze_prototype());
  append_part(combined, page_script_pattern());
  append_part(combined, page_script_dispatcher());
  append_part(combined, page_script_core());
  append_part(combined, page_script_event());
  scripts.push_back(std::move(combined));

  std::string modules;
  append_part(modules, page_script_path_module());
  append_part(modules, page_script_event_module());
  append_part(modules, page_script_window_module());
  scripts.push_back(std::move(modules));

  if (options.zoom_hotkeys) scripts.emplace_back(page_script_zoom());
  return scripts;
}

std::string render_mouse_button_script(std::string_view event_type, const nlohmann::json& init,
                                       std::string_view history_step) {
  // A missing step is passed on as JSON null, so the page function receives null rather than an
  // empty string.
  const nlohmann::json step =
      history_step.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(history_step));
  // The text is wrapped in parentheses and called at once, so it has to be a single function
  // expression; a trailing semicolon in it would be a syntax error. With mouseup, {"button":3} and
  // back, the tail reads )("mouseup", {"button":3}, "back"); where dump does the quoting and
  // escaping.
  std::string script = "(";
  script += page_script_mouse_button();
  script += ")(" + nlohmann::json(std::string(event_type)).dump() + ", " + init.dump() + ", " + step.dump() + ");";
  return script;
}

std::string_view history_keys_script() { return page_script_history_keys(); }

}  // namespace orvalis
