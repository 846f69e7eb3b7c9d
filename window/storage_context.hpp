#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/gobject_ptr.hpp"
#include "support/http_message.hpp"
#include "window/download_rule.hpp"
#include "window/scheme_request.hpp"

namespace orvalis {

// Answers one request of the internal origin for one web view, from the
// request's head alone: its answer never depends on a body.
using SchemeResponder = std::function<HttpResponse(const HttpRequest&)>;
// Takes one request of the bridge's scheme; answers it now or later.
using BridgeRequestHandler = std::function<void(SchemeRequest)>;

struct ViewSchemes {
  SchemeResponder internal_origin;  // "shell"
  BridgeRequestHandler bridge;      // "ipc"
};

// Fixed for the whole process: whether automation may drive the first context.
struct AutomationInfo {
  bool allowed = false;
  std::string app_name;
  std::string app_version;
};

// The engine context shared by all web views with the same data directory.
// The shell's two schemes are registered once per context and marked secure;
// requests are routed to the responders of the web view that made them.
class StorageContext {
 public:
  // The context for `data_directory` (nullopt: the engine's default storage),
  // created on first use. Only the first context of the process may accept
  // automation.
  static StorageContext& for_directory(const std::optional<std::string>& data_directory,
                                       const AutomationInfo& automation);

  WebKitWebContext* context() const { return context_.get(); }
  bool automation_allowed() const { return automation_; }

  void attach(WebKitWebView* view, ViewSchemes schemes);
  void detach(WebKitWebView* view);

  // The view handed to the first automation session's "create-web-view".
  void offer_to_automation(WebKitWebView* view) { automation_view_ = view; }

 private:
  StorageContext(const std::optional<std::string>& data_directory, const AutomationInfo& automation);
  static void handle_request(WebKitURISchemeRequest* request, gpointer self, bool bridge);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  GObjectPtr<WebKitWebContext> context_;
  bool automation_ = false;
  AutomationInfo automation_info_;
  WebKitWebView* automation_view_ = nullptr;
  bool automation_view_taken_ = false;
  std::map<WebKitWebView*, ViewSchemes> views_;
  std::unique_ptr<DownloadRule> downloads_;
};

}  // namespace orvalis
