/*
 * Shows how far a slow page load has come, as a thin strip laid over the web view. A load's start
 * arms a delay, and when it runs out the strip appears only if the view is still loading. From
 * then on the engine's progress notifications move it, until the finish event hides it and cancels
 * a delay still pending.
 */
#include "window/load_progress_bar.hpp"

#include <chrono>

#include "support/gerror.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis {

namespace {

using namespace std::chrono_literals;

// Loads that finish sooner show nothing.
constexpr auto kShowAfter = 400ms;

// Three pixels of the brand's light violet, no trough: it reads on the
// window's colour and on a white page alike.
constexpr char kBarStyle[] =
    "progressbar { min-height: 0; padding: 0; margin: 0; }"
    "progressbar trough { min-height: 3px; padding: 0; margin: 0; border: none; border-radius: 0;"
    " background: none; box-shadow: none; }"
    "progressbar progress { min-height: 3px; margin: 0; border: none; border-radius: 0;"
    " background: #a78bfa; box-shadow: none; }";

}  // namespace

LoadProgressBar::LoadProgressBar(WebKitWebView* view, GtkOverlay* overlay) : view_(view) {
  bar_ = gtk_progress_bar_new();
  auto provider = adopt(gtk_css_provider_new());
  GErrorSlot error;  // the style is fixed here and always parses
  gtk_css_provider_load_from_data(provider.get(), kBarStyle, -1, error.out());
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar_), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_can_focus(bar_, FALSE);
  // Keeps a gtk_widget_show_all() on the window from revealing the bar before show() does.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_overlay_add_overlay(overlay, bar_);
  // Clicks on the strip reach the page beneath it.
  gtk_overlay_set_overlay_pass_through(overlay, bar_, TRUE);
  progress_ =
      connect<void(GObject*, GParamSpec*)>(view, "notify::estimated-load-progress", [this](GObject*, GParamSpec*) {
        // While hidden the bar ignores progress; show() reads the current value instead, so no
        // stale fraction appears.
        if (gtk_widget_get_visible(bar_))
          gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), webkit_web_view_get_estimated_load_progress(view_));
      });
}

void LoadProgressBar::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    delay_.arm(std::chrono::duration_cast<std::chrono::milliseconds>(kShowAfter), [this] {
      if (webkit_web_view_is_loading(view_)) show();
    });
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // A load that ends after 300 ms is caught here before the 400 ms delay runs out, so its bar
    // never shows.
    hide();
  }
}

void LoadProgressBar::show() {
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), webkit_web_view_get_estimated_load_progress(view_));
  gtk_widget_show(bar_);
}

void LoadProgressBar::hide() {
  delay_.cancel();
  gtk_widget_hide(bar_);
}

}  // namespace orvalis
