#include "window/storage_context.hpp"

#include <cstdio>

#include "content/asset_resolver.hpp"
#include "support/glib_ptr.hpp"
#include "window/scheme_request.hpp"
#include "window/web_data_directory.hpp"
#include "window/webkit_ptr.hpp"

namespace orvalis {

namespace {

constexpr const char* kCookieFile = "cookies";

}  // namespace

Result<std::unique_ptr<StorageContext>> StorageContext::create(const std::optional<std::string>& data_directory,
                                                               const AutomationInfo& automation,
                                                               DownloadRegistry& downloads, bool ephemeral) {
  auto self = std::unique_ptr<StorageContext>(new StorageContext());
  if (data_directory) {
    // The web data holds session cookies and tokens: only the user may read
    // it. The private mask holds while the context is made, which is when the
    // engine starts the network process that writes there.
    auto directory = WebDataDirectory::prepare(*data_directory, kCookieFile);
    if (!directory && directory.error().unwritable) {
      // The console still opens where the system will not let it save: the
      // session's web data then stays in memory, written nowhere else.
      std::fprintf(stderr, "%s; cookies and site data of this session will not be kept\n",
                   directory.error().message.c_str());
      return create(std::nullopt, automation, downloads, /*ephemeral=*/true);
    }
    if (!directory) return std::unexpected(directory.error());
    // The engine's network process writes downloads under the private mask
    // too; the registry gives finished files the user's own mode.
    downloads.set_file_mode(directory->user_file_mode());
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_directory->c_str(),
                                                         "base-cache-directory", data_directory->c_str(), nullptr));
    self->context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // Without a persistent store the engine writes no cookie file and persistent cookies are lost.
    GCharPtr cookie_file(g_build_filename(data_directory->c_str(), kCookieFile, nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  } else {
    self->context_ = adopt(ephemeral ? webkit_web_context_new_ephemeral() : webkit_web_context_new());
  }
  if (!self->context_) return fail("the engine returned no web context");

  self->downloads_ = std::make_unique<DownloadRule>(self->context_.get(), downloads);
  self->register_schemes();
  if (automation.allowed) self->allow_automation(automation);
  return self;
}

void StorageContext::register_schemes() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_web_context_register_uri_scheme(
      context_.get(), "shell",
      [](WebKitURISchemeRequest* request, gpointer self) { handle_request(request, self, false); }, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
  webkit_web_context_register_uri_scheme(
      context_.get(), "ipc",
      [](WebKitURISchemeRequest* request, gpointer self) { handle_request(request, self, true); }, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
}

void StorageContext::allow_automation(const AutomationInfo& automation) {
  automation_ = true;
  automation_info_ = automation;
  webkit_web_context_set_automation_allowed(context_.get(), TRUE);
  automation_started_ = connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
      context_.get(), "automation-started",
      [this](WebKitWebContext*, WebKitAutomationSession* session) { on_automation_started(session); });
}

void StorageContext::on_automation_started(WebKitAutomationSession* session) {
  // Without the application info a requested browserName does not match.
  WebKitApplicationInfoPtr app(webkit_application_info_new());
  webkit_application_info_set_name(app.get(), automation_info_.app_name.c_str());
  webkit_application_info_set_version(app.get(), automation_info_.major_version, automation_info_.minor_version,
                                      automation_info_.micro_version);
  webkit_automation_session_set_application_info(session, app.get());
  session_connections_.push_back(connect<WebKitWebView*(WebKitAutomationSession*)>(
      session, "create-web-view", [this](WebKitAutomationSession*) { return on_create_web_view(); }));
}

WebKitWebView* StorageContext::on_create_web_view() {
  // The session drives the main window itself, once: it was built as
  // controlled by automation, which a view handed to a session must be.
  if (automation_view_taken_ || !automation_view_) return nullptr;
  automation_view_taken_ = true;
  return automation_view_;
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
