#include "window/view_bridge.hpp"

#include <glib.h>

#include <utility>

#include "bridge/transport_a.hpp"
#include "support/uri_parts.hpp"

namespace orvalis {
namespace {

// Unanswered requests held per view; beyond this the oldest is released, so a
// flood of wrong-key calls cannot grow memory without bound.
constexpr std::size_t kMaxUnanswered = 32;

// Transport A's reply: the HTTP response, unless the document has gone.
class SchemeReplySink final : public ReplySink {
 public:
  SchemeReplySink(SchemeRequest request, std::weak_ptr<ViewBridge> view, DocumentId document)
      : request_(std::move(request)), view_(std::move(view)), document_(document) {}

  void deliver(BridgeReply reply) override {
    auto view = view_.lock();
    if (!view || document_ == 0 || view->document() != document_) return request_.release();
    request_.finish(reply_response(std::move(reply)));
  }

 private:
  SchemeRequest request_;
  std::weak_ptr<ViewBridge> view_;
  DocumentId document_;
};

}  // namespace

ViewBridge::ViewBridge(Bridge& bridge, WebKitWebView* view, std::string window_label, std::string webview_label)
    : bridge_(bridge),
      view_(view),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)) {}

ViewBridge::~ViewBridge() { end_document(); }

void ViewBridge::end_document() {
  unanswered_.clear();
  if (document_ != 0) bridge_.close_document(std::exchange(document_, 0));
  document_uri_.clear();
}

void ViewBridge::document_committed(std::string uri) {
  end_document();
  document_ = bridge_.open_document(weak_from_this(), window_label_);
  document_uri_ = std::move(uri);
}

void ViewBridge::view_gone() {
  end_document();
  view_ = nullptr;
}

CallSite ViewBridge::site_for(DocumentId document) const {
  return CallSite{window_label_, webview_label_, document};
}

DocumentId ViewBridge::document_for_origin(const std::string& origin) const {
  if (document_ == 0) return 0;
  return same_origin(origin, document_uri_) ? document_ : 0;
}

void ViewBridge::hold_unanswered(SchemeRequest request) {
  if (unanswered_.size() >= kMaxUnanswered) unanswered_.pop_front();
  unanswered_.push_back(std::move(request));
}

void ViewBridge::handle_request(SchemeRequest request) {
  SchemeCall parsed = parse_scheme_call(request.method(), request.path(), request.headers());
  if (std::holds_alternative<PreflightAsked>(parsed)) return request.finish(preflight_response());
  if (std::holds_alternative<MethodRefused>(parsed)) return request.finish(method_refused_response());
  if (auto* rejected = std::get_if<RequestRejected>(&parsed))
    return request.finish(rejected_response(rejected->text));

  auto& pending = std::get<PendingCall>(parsed);
  const CallSite site = site_for(document_for_origin(pending.call.page_url));
  Admission admission = bridge_.admit(pending.call, site);
  auto* admitted = std::get_if<CallAdmitted>(&admission);
  if (!admitted) return hold_unanswered(std::move(request));

  // The body is read only now, and only for a call that needs it.
  if (admitted->needs_body) {
    auto bytes = request.read_body();
    if (!bytes)
      return request.finish(rejected_response("failed to read the request body: " + bytes.error().message));
    auto body = parse_call_body(pending.body_type, std::move(*bytes));
    if (!body) return request.finish(rejected_response(body.error()));
    pending.call.body = std::move(*body);
  }
  Reply reply(std::make_unique<SchemeReplySink>(std::move(request), weak_from_this(), site.document));
  bridge_.dispatch(std::move(admitted->route), std::move(pending.call), site, std::move(reply));
}

void ViewBridge::handle_message(const std::string& text) {
  // The message carries no sender: it counts as coming from the document the
  // view showed when it arrived, at the address recorded at its commit.
  bridge_.handle_message(text, document_uri_, site_for(document_));
}

void ViewBridge::evaluate(DocumentId document, const std::string& script) {
  if (!view_ || document == 0 || document != document_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace orvalis
