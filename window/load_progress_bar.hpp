#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "support/signal_connection.hpp"
#include "support/timeout_source.hpp"

namespace orvalis {

// A slim bar along the top of the view with the engine's estimate of a
// slow top-level load: shown once a load has taken longer than a moment,
// gone when it finishes, never shown for a fast one. It lies over the view
// in `overlay` (whose main child is the view) and takes no input.
class LoadProgressBar {
 public:
  LoadProgressBar(WebKitWebView* view, GtkOverlay* overlay);
  LoadProgressBar(const LoadProgressBar&) = delete;
  LoadProgressBar& operator=(const LoadProgressBar&) = delete;

  // Each top-level load event, from the view's handler.
  void load_changed(WebKitLoadEvent event);
  void hide();

 private:
  void show();

  WebKitWebView* view_;
  GtkWidget* bar_;  // owned by the overlay
  TimeoutSource delay_;
  SignalConnection progress_;
};

}  // namespace orvalis
