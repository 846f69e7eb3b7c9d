#include "window/web_view.hpp"

#include <nlohmann/json.hpp>

#include "bridge/page_scripts.hpp"
#include "support/glib_ptr.hpp"
#include "window/file_drop_target.hpp"
#include "window/load_failure_page.hpp"
#include "window/load_progress_bar.hpp"
#include "window/resubmit_guard.hpp"
#include "window/shell_keys.hpp"
#include "window/view_bridge.hpp"
#include "window/web_process_watch.hpp"
#include "window/webkit_ptr.hpp"

namespace orvalis {

WebView::WebView(const WebViewSetup& setup, StorageContext& storage) : setup_(setup), storage_(storage) {}

WebView::~WebView() {
  connections_.clear();
  resubmit_guard_.reset();
  failure_page_.reset();
  progress_.reset();
  drops_.reset();
  if (bridge_) bridge_->view_gone();
  if (view_) storage_.detach(view_);
  if (content_manager_)
    webkit_user_content_manager_unregister_script_message_handler(content_manager_.get(), "ipc");
}

Result<std::unique_ptr<WebView>> WebView::create(const WebViewSetup& setup, const WindowDefinition& def,
                                                 GtkWidget* container) {
  if (!setup.storage) return fail("the web view has no storage context");
  StorageContext& storage = *setup.storage;
  auto web = std::unique_ptr<WebView>(new WebView(setup, storage));

  web->content_manager_ = adopt(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler(web->content_manager_.get(), "ipc"))
    return fail("the script message handler \"ipc\" cannot be registered");

  auto policies = adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", storage.context(), "user-content-manager",
                              web->content_manager_.get(), "website-policies", policies.get(),
                              "is-controlled-by-automation", storage.automation_allowed() ? TRUE : FALSE, nullptr));
  if (!widget) return fail("the engine returned no web view");
  web->view_ = WEBKIT_WEB_VIEW(widget);
  if (setup.bridge)
    web->bridge_ = std::make_shared<ViewBridge>(*setup.bridge, web->view_, setup.window_label, setup.label);
  ViewSchemes schemes{setup.internal_origin, {}};
  if (web->bridge_) {
    schemes.bridge = [weak = std::weak_ptr<ViewBridge>(web->bridge_)](SchemeRequest request) {
      if (auto bridge = weak.lock()) bridge->handle_request(std::move(request));
    };
  }
  storage.attach(web->view_, std::move(schemes));
  if (storage.automation_allowed()) storage.offer_to_automation(web->view_);

  // The view fills an overlay that holds the load progress bar above it.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), widget);
  web->progress_ = std::make_unique<LoadProgressBar>(web->view_, GTK_OVERLAY(overlay));

  web->apply_settings(def);
  web->install_handlers(def);
  web->inject_scripts();

  gtk_box_pack_start(GTK_BOX(container), overlay, TRUE, TRUE, 0);
  webkit_web_view_load_uri(web->view_, setup.start_url.c_str());
  if (def.visible) {
    gtk_widget_show(widget);
    gtk_widget_show(overlay);
  }
  if (def.focus) gtk_widget_grab_focus(widget);
  return web;
}

void WebView::apply_settings(const WindowDefinition& def) {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, !def.javascript_disabled);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_page_cache(settings, TRUE);
  const bool devtools = def.devtools.value_or(false);
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (def.user_agent) webkit_settings_set_user_agent(settings, def.user_agent->c_str());
  if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(view_))
    webkit_input_method_context_set_enable_preedit(im, FALSE);

  if (def.background_color) {
    const Color& c = *def.background_color;
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
  }
}

void WebView::install_handlers(const WindowDefinition& def) {
  // The view may go before this object (a page's window.close()).
  connections_.push_back(connect<void(GtkWidget*)>(view_, "destroy", [this](GtkWidget*) {
    resubmit_guard_.reset();
    failure_page_.reset();
    if (progress_) progress_->hide();
    drops_.reset();
    if (bridge_) bridge_->view_gone();
    storage_.detach(view_);
    view_ = nullptr;
  }));
  // A page's window.close() destroys the view only; the window stays, empty.
  connections_.push_back(connect<void(WebKitWebView*)>(
      view_, "close", [](WebKitWebView* view) { gtk_widget_destroy(GTK_WIDGET(view)); }));

  auto buttons = [this](GtkWidget*, GdkEvent* event) -> gboolean {
    return on_extra_button(reinterpret_cast<GdkEventButton*>(event));
  };
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(view_, "button-press-event", buttons));
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(view_, "button-release-event", buttons));

  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) { load_changed(event); }));
  // A failed load shows the shell's page, which reads on the window's colour
  // and retries; a form is never sent again without the operator.
  resubmit_guard_ = std::make_unique<ResubmitGuard>(view_);
  failure_page_ = std::make_unique<LoadFailurePage>(view_, setup_.label, def.background_color, forms_);
  // A dead web process leaves a dead frame: bring the page back, within
  // bounds, unless reloading it would send a form again; otherwise the
  // shell's page, never a frozen one.
  connections_.push_back(connect_web_process_watch(
      view_, setup_.label,
      // The view's destroy handler drops the failure page while this
      // connection stays until ~WebView: nothing to show in a view gone.
      {.may_reload =
           [this] { return failure_page_ && !forms_.committed_from_form() && !failure_page_->on_screen(); },
       .show_instead =
           [this](std::string reason) {
             if (!failure_page_) return;
             if (failure_page_->on_screen())
               failure_page_->show_again();
             else
               failure_page_->show_form_page_stopped(uri(), std::move(reason));
           },
       .give_up =
           [this](std::string reason) {
             if (failure_page_) failure_page_->show_page_kept_stopping(uri(), std::move(reason));
           }}));

  connections_.push_back(connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view_, "decide-policy",
      [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        return decide_policy(decision, type);
      }));

  connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      content_manager_.get(), "script-message-received::ipc",
      [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!bridge_ || !jsc_value_is_string(value)) return;
        // Read where the engine wrote it, its length known: messages run to hundreds of MiB.
        bridge_->handle_message(GBytesPtr(jsc_value_to_string_as_bytes(value)));
      }));

  if (def.drag_drop_enabled)
    drops_ = std::make_unique<FileDropTarget>(GTK_WIDGET(view_), setup_.label, setup_.bridge);
}

namespace {

NavigationCause navigation_cause(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationCause::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationCause::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationCause::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationCause::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationCause::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return NavigationCause::Other;
}

}  // namespace

gboolean WebView::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The method of the request whose answer becomes the top document.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      const char* method =
          webkit_uri_request_get_http_method(webkit_response_policy_decision_get_request(response));
      forms_.main_response_decided(method ? method : "");
    }
    return FALSE;
  }
  // Other decisions (new windows) keep the engine's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  forms_.navigation_decided(uri ? uri : "", method ? method : "");
  // Every navigation is allowed, to any origin and scheme, except into the
  // bridge's own scheme (a document there would count as a local page) and
  // except one that would send a form again, which waits for the operator.
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  if (scheme && g_str_equal(scheme, "ipc")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (action && resubmit_guard_ &&
      resubmit_guard_->take(decision, method,
                            navigation_cause(webkit_navigation_action_get_navigation_type(action))))
    return TRUE;
  webkit_policy_decision_use(decision);
  return TRUE;
}

void WebView::load_changed(WebKitLoadEvent event) {
  if (progress_) progress_->load_changed(event);
  const bool shell_page = failure_page_ && failure_page_->load_changed(event);
  if (event == WEBKIT_LOAD_STARTED) forms_.load_started();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const std::string address = uri();
  if (shell_page)
    forms_.shell_document_committed();
  else
    forms_.load_committed(address);
  // The bridge records each committed top-level document (the engine's
  // address moves earlier, at the provisional start, while the old document
  // may still send).
  if (bridge_) bridge_->document_committed(address);
}

void WebView::inject_scripts() {
  auto add = [this](std::string_view source, WebKitUserContentInjectedFrames frames) {
    const std::string text(source);
    WebKitUserScriptPtr script(webkit_user_script_new(
        text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_manager_.get(), script.get());
  };
  for (const auto& script : setup_.page_scripts) add(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  // In every frame: a key pressed in a frame goes to that frame's document.
  add(history_keys_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

bool WebView::on_extra_button(GdkEventButton* event) {
  if (event->button != 8 && event->button != 9) return false;
  const bool press = event->type == GDK_BUTTON_PRESS;
  if (!press && event->type != GDK_BUTTON_RELEASE) return true;  // double/triple clicks of these buttons
  const int dom_button = event->button == 8 ? 3 : 4;
  nlohmann::json init = {
      {"bubbles", true},
      {"cancelable", true},
      {"composed", true},
      {"button", dom_button},
      {"buttons", press ? (dom_button == 3 ? 8 : 16) : 0},
      {"clientX", event->x},
      {"clientY", event->y},
      {"screenX", event->x_root},
      {"screenY", event->y_root},
      {"ctrlKey", (event->state & GDK_CONTROL_MASK) != 0},
      {"shiftKey", (event->state & GDK_SHIFT_MASK) != 0},
      {"altKey", (event->state & GDK_MOD1_MASK) != 0},
      {"metaKey", (event->state & GDK_META_MASK) != 0},
  };
  // An uncancelled mouseup of DOM button 3 goes back, of button 4 forward.
  const std::string_view step = press ? "" : (dom_button == 3 ? "back" : "forward");
  evaluate(render_mouse_button_script(press ? "mousedown" : "mouseup", init, step));
  return true;
}

std::string WebView::uri() const {
  if (!view_) return "";
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

void WebView::evaluate(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace orvalis
