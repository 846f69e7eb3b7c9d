/*
 * Answers questions about the web views and changes their zoom and inspector. A command that
 * targets one view looks it up by label on each call and keeps no pointer afterwards, so a view
 * that has gone since gives an error. on_view wraps that lookup for commands that need nothing but
 * the view. The handlers hold the host by reference, so it must outlive the module.
 */
#include "modules/webview_module.hpp"

#include <webkit2/webkit2.h>

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"
#include "modules/gdk_facts.hpp"
#include "window/shell_window.hpp"

namespace orvalis {

namespace {

struct ViewTarget {
  ShellWindow* window;
  WebKitWebView* view;
  int scale;
};

// Walks the windows because the host finds windows, not views; the label is matched against the
// view's own. If two views had the same label, the first in the host's order would win.
Result<ViewTarget> find_view(WindowHost& host, const Arguments& args) {
  auto label = args.string("label");
  if (!label) return std::unexpected(label.error());
  for (const std::string& window_label : host.window_labels()) {
    ShellWindow* window = host.find_window(window_label);
    if (!window || !window->web_view() || window->web_view()->label() != *label) continue;
    WebKitWebView* view = window->web_view()->view();
    return ViewTarget{window, view, gtk_widget_get_scale_factor(GTK_WIDGET(view))};
  }
  return fail("webview `" + *label + "` not found");
}

using ViewFact = std::function<nlohmann::json(const ViewTarget&)>;

// The fact runs only once the view is found, so it needs no check of its own, and it has no way to
// report an error.
TableModule::Handler on_view(WindowHost& host, ViewFact fact) {
  return json_command(
      [&host, fact = std::move(fact)](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
        auto target = find_view(host, args);
        if (!target) return std::unexpected(target.error());
        return fact(*target);
      });
}

}  // namespace

std::unique_ptr<Module> make_webview_module(WindowHost& host) {
  CoreModule::Table table;
  table["get_all_webviews"] = json_command([&host](const Arguments&, Invocation&) -> Result<nlohmann::json> {
    nlohmann::json views = nlohmann::json::array();
    for (const std::string& label : host.window_labels()) {
      ShellWindow* window = host.find_window(label);
      // Windows without a web view are left out, so the list can be shorter than the list of
      // windows.
      if (window && window->web_view())
        views.push_back({{"label", window->web_view()->label()}, {"windowLabel", label}});
    }
    return views;
  });
  // Relative to the window's client area.
  table["webview_position"] = on_view(host, [](const ViewTarget& t) {
    // The call below writes nothing while either widget is unrealised; the answer is then made
    // from 0, 0.
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(t.view), GTK_WIDGET(t.window->gtk_window()), 0, 0, &x, &y);
    return physical_position(x, y, t.scale);
  });
  table["webview_size"] = on_view(host, [](const ViewTarget& t) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(t.view), &allocation);
    return physical_size(allocation.width, allocation.height, t.scale);
  });
  // Opens or closes the inspector, but only where the view's developer
  // extras are on; with them off (this program's setting) it does nothing.
  table["internal_toggle_devtools"] = on_view(host, [](const ViewTarget& t) {
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(t.view)))
      return nlohmann::json(nullptr);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(t.view);
    // The inspector has a web view of its own only while it is loaded, so null means closed and
    // the toggle opens it.
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return nlohmann::json(nullptr);
  });
  // The page's zoom keys send only the level: without a label it is the
  // calling view's. The engine takes any positive level; the keys keep
  // theirs within 0.2-10.
  table["set_webview_zoom"] =
      json_command([&host](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
        auto value = args.number("value");
        if (!value) return std::unexpected(value.error());
        // JSON holds no NaN or infinity, so a number here is finite.
        if (*value <= 0) return fail("zoom level " + nlohmann::json(*value).dump() + " is not a positive number");
        auto label = args.optional_string("label");
        if (!label) return std::unexpected(label.error());
        // Wraps the chosen label in fresh arguments, so find_view serves both cases with the same
        // error text. A call from view "main" with only a value of 1.5 looks up "main" here.
        auto target = find_view(host, Arguments(nlohmann::json{{"label", label->value_or(call.webview_label)}}));
        if (!target) return std::unexpected(target.error());
        webkit_web_view_set_zoom_level(target->view, *value);
        return nlohmann::json(nullptr);
      });
  return std::make_unique<CoreModule>(std::string(module_name(ShellModule::kWebview)), std::move(table));
}

}  // namespace orvalis
