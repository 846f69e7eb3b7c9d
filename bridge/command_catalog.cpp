/*
 * Holds the command names of each module in constant tables and builds the key and permission
 * strings made from them. A module has one list for its default set and, where needed, one for the
 * rest; ModuleCommands ties them to the module's name, and kCatalog gathers the modules. A second
 * table links the ShellModule values to the same descriptors and serves lookups by value or by
 * name. The tables are fixed at compile time, so the spans and module names handed out stay valid
 * for the whole run.
 */
#include "bridge/command_catalog.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace orvalis {
namespace {

// The order in this and the other granted lists is the stored order of the default set, so sorting
// one would change what command_catalog hands out.
constexpr std::string_view kPathGranted[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

constexpr std::string_view kEventGranted[] = {
    "listen",
    "unlisten",
    "emit",
    "emit_to",
};

// internal_toggle_maximize is in the default set while toggle_maximize is in kWindowOthers; they
// are separate commands with separate keys, so granting the first does not grant the second.
constexpr std::string_view kWindowGranted[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};

constexpr std::string_view kWindowOthers[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

constexpr std::string_view kWebviewGranted[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

constexpr std::string_view kWebviewOthers[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

constexpr std::string_view kAppGranted[] = {
    "version",         "name",
    "shell_version",   "identifier",
    "bundle_type",     "register_listener",
    "remove_listener", "supports_multiple_windows",
};

constexpr std::string_view kAppOthers[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility",
};

constexpr std::string_view kImageGranted[] = {
    "new", "from_bytes", "from_path", "rgba", "size",
};

// "close" also appears in kWindowOthers: a command name is unique only inside its module, and the
// module name in the key tells the two apart.
constexpr std::string_view kResourcesGranted[] = {
    "close",
};

constexpr std::string_view kMenuGranted[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view kTrayGranted[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

// The empty last span means that the default set covers the module's whole vocabulary. The spans
// view the arrays above without copying them, so those arrays must keep static storage.
constexpr ModuleCommands kPath{"path", kPathGranted, {}};
constexpr ModuleCommands kEvent{"event", kEventGranted, {}};
constexpr ModuleCommands kWindow{"window", kWindowGranted, kWindowOthers};
constexpr ModuleCommands kWebview{"webview", kWebviewGranted, kWebviewOthers};
constexpr ModuleCommands kApp{"app", kAppGranted, kAppOthers};
constexpr ModuleCommands kImage{"image", kImageGranted, {}};
constexpr ModuleCommands kResources{"resources", kResourcesGranted, {}};
constexpr ModuleCommands kMenu{"menu", kMenuGranted, {}};
constexpr ModuleCommands kTray{"tray", kTrayGranted, {}};

// Image stands before resources here but after it in ShellModule, and tray has no ShellModule
// value, so an index into this array must not be taken from the enum.
constexpr ModuleCommands kCatalog[] = {kPath, kEvent, kWindow, kWebview, kApp, kImage, kResources, kMenu, kTray};

// The shell's modules in registration order, each with its catalog entry.
struct ShellModuleEntry {
  ShellModule module;
  const ModuleCommands* commands;
};
// A new ShellModule value needs its row at the same position, because module_name uses the value
// as an index.
constexpr ShellModuleEntry kShellModuleEntries[] = {
    {ShellModule::kPath, &kPath},       {ShellModule::kEvent, &kEvent}, {ShellModule::kWindow, &kWindow},
    {ShellModule::kWebview, &kWebview}, {ShellModule::kApp, &kApp},     {ShellModule::kResources, &kResources},
    {ShellModule::kImage, &kImage},     {ShellModule::kMenu, &kMenu},
};

// Compares each row's enum value with its position at compile time. Swapping the resources and
// image rows would give 6 at position 5 and stop the build.
constexpr bool entries_follow_the_enum() {
  std::size_t i = 0;
  for (const ShellModuleEntry& entry : kShellModuleEntries)
    if (static_cast<std::size_t>(entry.module) != i++) return false;
  return true;
}
static_assert(entries_follow_the_enum(), "the shell's modules are listed in the order of ShellModule");

// Derived from the table so that its length and order follow the rows, and so that shell_modules
// can return a span of plain enum values.
constexpr auto kShellModules = [] {
  std::array<ShellModule, std::size(kShellModuleEntries)> modules{};
  for (std::size_t i = 0; i < modules.size(); ++i) modules[i] = kShellModuleEntries[i].module;
  return modules;
}();

std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += command;
  // Replacement starts after the prefix, so just the command part changes: "get_all_windows"
  // becomes "allow-get-all-windows".
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

}  // namespace

std::span<const ModuleCommands> command_catalog() { return kCatalog; }

std::span<const ShellModule> shell_modules() { return kShellModules; }

std::string_view module_name(ShellModule module) {
  return kShellModuleEntries[static_cast<std::size_t>(module)].commands->name;
}

std::optional<ShellModule> shell_module_named(std::string_view name) {
  // The match is exact and case-sensitive; "tray" is in the catalog but gives nullopt here.
  for (const ShellModuleEntry& entry : kShellModuleEntries)
    if (entry.commands->name == name) return entry.module;
  return std::nullopt;
}

std::string module_key(std::string_view module_name) {
  std::string key = "core:";
  key += module_name;
  return key;
}

std::string command_key(std::string_view module_name, std::string_view command) {
  // This has to stay the form that split_command_key takes apart: "window" and "inner_size" give
  // "plugin:window|inner_size". A bar inside the module name would move the split.
  std::string key = "plugin:";
  key += module_name;
  key += '|';
  key += command;
  return key;
}

// The id does not carry the module: "close" in window and in resources both give "allow-close", so
// the id alone does not single out one command.
std::string allow_permission_id(std::string_view command) { return permission_id("allow-", command); }

std::string deny_permission_id(std::string_view command) { return permission_id("deny-", command); }

}  // namespace orvalis
