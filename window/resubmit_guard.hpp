#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "window/form_resend_rule.hpp"

namespace orvalis {

// Holds every navigation that would send a form again (a reload of a form's
// result, from any source; history onto one; the engine's replay after its
// web process died) until the operator answers a modal question over the
// window. Its default answer, and Escape or closing it, is not to send.
class ResubmitGuard {
 public:
  explicit ResubmitGuard(WebKitWebView* view) : view_(view) {}
  ~ResubmitGuard();
  ResubmitGuard(const ResubmitGuard&) = delete;
  ResubmitGuard& operator=(const ResubmitGuard&) = delete;

  // Takes `decision` when the navigation would send a form again: true when
  // it did (the decision is settled by the operator's answer).
  bool take(WebKitPolicyDecision* decision, const char* method, NavigationCause cause);

 private:
  void ask();
  void answer(bool send);
  void close_dialog();

  WebKitWebView* view_;
  GObjectPtr<WebKitPolicyDecision> held_;
  GtkWidget* dialog_ = nullptr;
  SignalConnection response_;
};

}  // namespace orvalis
