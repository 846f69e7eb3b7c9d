#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "config/window_definition.hpp"
#include "support/signal_connection.hpp"
#include "support/timeout_source.hpp"
#include "window/form_load_record.hpp"
#include "window/load_failure_document.hpp"
#include "window/retry_backoff.hpp"

namespace orvalis {

// The shell's page for a main-frame load that failed (it takes over the
// engine's unreadable one) or for a page whose web process died and may not
// be reloaded (a form's result, a page that kept dying). A plain load that
// failed is retried while the page is shown: when the desktop reports that
// the network came back, and after waits that grow from a few seconds to a
// minute; a retry that succeeds shows the service's page. The other kinds
// are never retried: the page's button loads the address afresh, as a GET. The
// retries stop when another document replaces the page and with this object.
// Each step (the page shown and whether it will try again, a try and its
// cause, the retries given up for another page) is one line on standard
// error naming the web view `label`, never the address.
class LoadFailurePage {
 public:
  LoadFailurePage(WebKitWebView* view, std::string label, std::optional<Color> background,
                  const FormLoadRecord& record);
  LoadFailurePage(const LoadFailurePage&) = delete;
  LoadFailurePage& operator=(const LoadFailurePage&) = delete;

  // Each top-level load event, from the view's handler; true when the
  // document committed is this page.
  bool load_changed(WebKitLoadEvent event);
  // Whether the view shows this page now.
  bool on_screen() const { return on_screen_; }
  // A page that came from a form lost its web process.
  void show_form_page_stopped(std::string address, std::string reason);
  // A plain page's web process died once too often: it is not reloaded
  // again and not retried, the operator decides.
  void show_page_kept_stopping(std::string address, std::string reason);
  // Draws the page again (its own web process died).
  void show_again();

 private:
  enum class RetryCause { Wait, NetworkBack };

  bool load_failed(const char* uri, bool after_commit, const GError* error);
  void show(LoadFailure failure);
  void arm_retry();
  void retry(RetryCause cause);
  void watch_network();
  void network_changed(bool available);

  WebKitWebView* view_;
  std::string label_;
  std::optional<Color> background_;
  const FormLoadRecord& record_;
  std::optional<LoadFailure> failure_;  // what the page shows, or is about to
  bool own_load_pending_ = false;       // the page was asked for and has not committed yet
  bool own_load_started_ = false;
  bool on_screen_ = false;
  bool retrying_ = false;    // a retry of ours is in flight
  bool other_load_ = false;  // a load that is not ours is in flight
  bool network_watched_ = false;
  bool network_came_back_ = false;  // while no page of ours stood still: retry when it does
  bool network_available_ = true;
  RetryBackoff backoff_;
  RetryBackoff::Duration armed_wait_{};  // of the timed try armed last
  TimeoutSource retry_timer_;
  SignalConnection failed_;
  SignalConnection network_;
};

}  // namespace orvalis
