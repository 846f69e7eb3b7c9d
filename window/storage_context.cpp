#include "window/storage_context.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <glib/gstdio.h>

#include "support/glib_ptr.hpp"
#include "content/asset_resolver.hpp"

namespace orvalis {

namespace {

std::map<std::string, std::unique_ptr<StorageContext>>& registry() {
  static std::map<std::string, std::unique_ptr<StorageContext>> contexts;
  return contexts;
}

bool g_first_context_made = false;

}  // namespace

StorageContext& StorageContext::for_directory(const std::optional<std::string>& data_directory,
                                              const AutomationInfo& automation) {
  // The engine default is keyed by the empty string, which no real directory has.
  const std::string key = data_directory.value_or("");
  auto& contexts = registry();
  auto it = contexts.find(key);
  if (it == contexts.end()) {
    AutomationInfo effective = automation;
    effective.allowed = automation.allowed && !g_first_context_made;
    g_first_context_made = true;
    it = contexts.emplace(key, std::unique_ptr<StorageContext>(new StorageContext(data_directory, effective))).first;
  }
  return *it->second;
}

StorageContext::StorageContext(const std::optional<std::string>& data_directory, const AutomationInfo& automation) {
  if (data_directory) {
    // The web data holds session cookies and tokens: only the user may read it.
    // An existing directory with looser rights is tightened as well.
    if (g_mkdir_with_parents(data_directory->c_str(), 0700) != 0 || g_chmod(data_directory->c_str(), 0700) != 0)
      std::fprintf(stderr, "cannot set up the web data directory %s: %s\n", data_directory->c_str(),
                   g_strerror(errno));
    auto* manager = webkit_website_data_manager_new("base-data-directory", data_directory->c_str(),
                                                    "base-cache-directory", data_directory->c_str(), nullptr);
    context_ = adopt(webkit_web_context_new_with_website_data_manager(manager));
    // Without a persistent store the engine writes no cookie file and persistent cookies are lost.
    GCharPtr cookie_file(g_build_filename(data_directory->c_str(), "cookies", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    g_object_unref(manager);
  } else {
    context_ = adopt(webkit_web_context_new());
  }

  downloads_ = std::make_unique<DownloadRule>(context_.get());

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_web_context_register_uri_scheme(
      context_.get(), "shell",
      [](WebKitURISchemeRequest* request, gpointer self) { handle_request(request, self, false); }, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
  webkit_web_context_register_uri_scheme(
      context_.get(), "ipc",
      [](WebKitURISchemeRequest* request, gpointer self) { handle_request(request, self, true); }, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");

  automation_ = automation.allowed;
  if (automation_) {
    automation_info_ = automation;
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    // Contexts live until the process ends, so `this` outlives the handlers.
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&StorageContext::on_automation_started), this);
  }
}

void StorageContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<StorageContext*>(data);
  // Without the application info a requested browserName does not match.
  WebKitApplicationInfo* app = webkit_application_info_new();
  webkit_application_info_set_name(app, self->automation_info_.app_name.c_str());
  guint64 parts[3] = {0, 0, 0};
  std::sscanf(self->automation_info_.app_version.c_str(), "%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT,
              &parts[0], &parts[1], &parts[2]);
  webkit_application_info_set_version(app, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, app);
  webkit_application_info_unref(app);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&StorageContext::on_create_web_view), self);
}

WebKitWebView* StorageContext::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<StorageContext*>(data);
  // The session drives the main window itself, once: it was built as
  // controlled by automation, which a view handed to a session must be.
  if (self->automation_view_taken_ || !self->automation_view_) return nullptr;
  self->automation_view_taken_ = true;
  return self->automation_view_;
}

void StorageContext::attach(WebKitWebView* view, ViewSchemes schemes) { views_[view] = std::move(schemes); }

void StorageContext::detach(WebKitWebView* view) {
  views_.erase(view);
  if (automation_view_ == view) automation_view_ = nullptr;
}

void StorageContext::handle_request(WebKitURISchemeRequest* engine_request, gpointer data, bool bridge) {
  auto* self = static_cast<StorageContext*>(data);
  SchemeRequest request(engine_request);
  WebKitWebView* view = request.web_view();
  auto it = view ? self->views_.find(view) : self->views_.end();
  if (it != self->views_.end()) {
    if (bridge && it->second.bridge) return it->second.bridge(std::move(request));
    if (!bridge && it->second.internal_origin) return request.finish(it->second.internal_origin(request.head()));
  }
  // Only the bridge's answers may be read by any origin.
  HttpResponse gone = text_response(500, "failed to acquire webview reference", bridge ? "*" : kInternalOrigin);
  if (bridge) gone.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  request.finish(gone);
}

}  // namespace orvalis
