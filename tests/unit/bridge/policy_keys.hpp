#pragma once

#include <string>
#include <vector>

// The expected vocabulary, written out independently of the command catalog.
namespace orvalis::test {

// Commands the default sets allow, in key order.
inline const std::vector<std::string> kGrantedKeys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows", "plugin:app|version", "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size", "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get",
    "plugin:menu|insert", "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items",
    "plugin:menu|new", "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory", "plugin:resources|close", "plugin:tray|get_by_id",
    "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip",
    "plugin:tray|set_visible", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size", "plugin:window|activity_name",
    "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows",
    "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title",
};

// Commands no default set names, in key order.
inline const std::vector<std::string> kRefusedKeys = {
    "plugin:app|app_hide", "plugin:app|app_show", "plugin:app|default_window_icon",
    "plugin:app|fetch_data_store_identifiers", "plugin:app|remove_data_store",
    "plugin:app|set_app_theme", "plugin:app|set_dock_visibility",
    "plugin:webview|clear_all_browsing_data", "plugin:webview|create_webview",
    "plugin:webview|create_webview_window", "plugin:webview|print", "plugin:webview|reparent",
    "plugin:webview|set_webview_auto_resize", "plugin:webview|set_webview_background_color",
    "plugin:webview|set_webview_focus", "plugin:webview|set_webview_position",
    "plugin:webview|set_webview_size", "plugin:webview|set_webview_zoom",
    "plugin:webview|webview_close", "plugin:webview|webview_hide", "plugin:webview|webview_show",
    "plugin:window|center", "plugin:window|close", "plugin:window|create", "plugin:window|destroy",
    "plugin:window|hide", "plugin:window|maximize", "plugin:window|minimize",
    "plugin:window|request_user_attention", "plugin:window|set_always_on_bottom",
    "plugin:window|set_always_on_top", "plugin:window|set_background_color",
    "plugin:window|set_badge_count", "plugin:window|set_badge_label", "plugin:window|set_closable",
    "plugin:window|set_content_protected", "plugin:window|set_cursor_grab",
    "plugin:window|set_cursor_icon", "plugin:window|set_cursor_position",
    "plugin:window|set_cursor_visible", "plugin:window|set_decorations",
    "plugin:window|set_effects", "plugin:window|set_enabled", "plugin:window|set_focus",
    "plugin:window|set_focusable", "plugin:window|set_fullscreen", "plugin:window|set_icon",
    "plugin:window|set_ignore_cursor_events", "plugin:window|set_max_size",
    "plugin:window|set_maximizable", "plugin:window|set_min_size", "plugin:window|set_minimizable",
    "plugin:window|set_overlay_icon", "plugin:window|set_position",
    "plugin:window|set_progress_bar", "plugin:window|set_resizable", "plugin:window|set_shadow",
    "plugin:window|set_simple_fullscreen", "plugin:window|set_size",
    "plugin:window|set_size_constraints", "plugin:window|set_skip_taskbar",
    "plugin:window|set_theme", "plugin:window|set_title", "plugin:window|set_title_bar_style",
    "plugin:window|set_visible_on_all_workspaces", "plugin:window|show",
    "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
    "plugin:window|toggle_maximize", "plugin:window|unmaximize", "plugin:window|unminimize",
};

}  // namespace orvalis::test
