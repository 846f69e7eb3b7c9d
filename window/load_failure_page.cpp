#include "window/load_failure_page.hpp"

#include "support/glib_ptr.hpp"
#include "window/load_failure_document.hpp"

namespace orvalis {

namespace {

// The failures that the engine's own hook shows no page for.
bool engine_shows_no_page(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

SignalConnection connect_load_failure_page(WebKitWebView* view, std::optional<Color> background) {
  return connect<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
      view, "load-failed",
      [background](WebKitWebView* web_view, WebKitLoadEvent, gchar* failing_uri, GError* error) -> gboolean {
        if (!error || !failing_uri || engine_shows_no_page(error)) return FALSE;
        const std::string message = take_string(g_utf8_make_valid(error->message ? error->message : "", -1));
        const std::string page = render_load_failure_document(message, background);
        // As the engine does: the page stands in for the failed address.
        webkit_web_view_load_alternate_html(web_view, page.c_str(), failing_uri, nullptr);
        return TRUE;
      });
}

}  // namespace orvalis
