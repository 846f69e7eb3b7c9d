#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "config/window_definition.hpp"
#include "support/error.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "window/form_load_record.hpp"
#include "window/storage_context.hpp"

namespace orvalis {

class FileDropTarget;
class LoadFailurePage;
class LoadProgressBar;
class ResubmitGuard;
class ViewBridge;

// What the shell provides for one web view.
struct WebViewSetup {
  std::string label;         // the web view's label; the window's for the main view
  std::string window_label;  // the window that holds it
  // The context of the view's data directory, owned by the shell.
  StorageContext* storage = nullptr;
  std::string start_url;
  SchemeResponder internal_origin;
  // Page-side bridge scripts, injected in order at document start, top frame
  // only, after window.ipc.
  std::vector<std::string> page_scripts;
  Bridge* bridge = nullptr;  // both transports, and where the view's events go
};

// The window's WebKit view with the shell's settings, handlers and scripts.
class WebView {
 public:
  static Result<std::unique_ptr<WebView>> create(const WebViewSetup& setup, const WindowDefinition& def,
                                                 GtkWidget* container);
  ~WebView();

  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_; }
  const std::string& label() const { return setup_.label; }
  std::string uri() const;
  // Evaluates a script in the top document; its value is ignored.
  void evaluate(const std::string& script);

 private:
  WebView(const WebViewSetup& setup, StorageContext& storage);
  void apply_settings(const WindowDefinition& def);
  void install_handlers(const WindowDefinition& def);
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void load_changed(WebKitLoadEvent event);
  void inject_scripts();
  bool on_extra_button(GdkEventButton* event);

  WebViewSetup setup_;
  StorageContext& storage_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  WebKitWebView* view_ = nullptr;  // a widget: owned by its container
  std::vector<SignalConnection> connections_;
  std::unique_ptr<FileDropTarget> drops_;
  FormLoadRecord forms_;
  std::unique_ptr<ResubmitGuard> resubmit_guard_;
  std::unique_ptr<LoadFailurePage> failure_page_;
  std::unique_ptr<LoadProgressBar> progress_;
  std::shared_ptr<ViewBridge> bridge_;
};

}  // namespace orvalis
