#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/gobject_ptr.hpp"
#include "support/http_message.hpp"
#include "support/signal_connection.hpp"
#include "window/downloads/download_registry.hpp"
#include "window/downloads/download_rule.hpp"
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

// Fixed for the whole process: whether automation may drive the first
// context, and how an automation session names the application.
struct AutomationInfo {
  bool allowed = false;
  std::string app_name;
  std::uint64_t major_version = 0;
  std::uint64_t minor_version = 0;
  std::uint64_t micro_version = 0;
};

// The engine context shared by all web views with the same data directory.
// The shell's two schemes are registered once per context and marked secure;
// requests are routed to the responders of the web view that made them.
// Owned by the shell's StorageContexts table, which outlives every view.
class StorageContext {
 public:
  // A context for `data_directory` (nullopt: the engine's default storage,
  // or none on disk at all when `ephemeral`). The directory is made private
  // first; a place taken by something else is an error, not a context that
  // saves nothing. Where the system refuses to write, the context keeps its
  // data in memory only, and says so on standard error.
  static Result<std::unique_ptr<StorageContext>> create(const std::optional<std::string>& data_directory,
                                                        const AutomationInfo& automation,
                                                        DownloadRegistry& downloads, bool ephemeral = false);
  StorageContext(const StorageContext&) = delete;
  StorageContext& operator=(const StorageContext&) = delete;

  WebKitWebContext* context() const { return context_.get(); }
  bool automation_allowed() const { return automation_; }

  void attach(WebKitWebView* view, ViewSchemes schemes);
  void detach(WebKitWebView* view);

  // The view handed to the first automation session's "create-web-view".
  void offer_to_automation(WebKitWebView* view) { automation_view_ = view; }

 private:
  StorageContext() = default;
  void register_schemes();
  void allow_automation(const AutomationInfo& automation);
  void on_automation_started(WebKitAutomationSession* session);
  WebKitWebView* on_create_web_view();
  static void handle_request(WebKitURISchemeRequest* request, gpointer self, bool bridge);

  GObjectPtr<WebKitWebContext> context_;
  bool automation_ = false;
  AutomationInfo automation_info_;
  WebKitWebView* automation_view_ = nullptr;
  bool automation_view_taken_ = false;
  std::map<WebKitWebView*, ViewSchemes> views_;
  std::unique_ptr<DownloadRule> downloads_;
  SignalConnection automation_started_;
  std::vector<SignalConnection> session_connections_;
};

}  // namespace orvalis
