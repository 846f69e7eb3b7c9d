#include "window/view_bridge.hpp"

#include <utility>

#include "bridge/message_transport.hpp"
#include "bridge/transport_a.hpp"

namespace orvalis {
namespace {

// Unanswered requests held per view; beyond this the oldest is released, so a
// flood of wrong-key calls cannot grow memory without bound.
constexpr std::size_t kMaxUnanswered = 32;

// Transport A's reply: the HTTP response, unless the document has gone.
class SchemeReplySink final : public ReplySink {
 public:
  SchemeReplySink(SchemeRequest request, Bridge& bridge, std::weak_ptr<ViewBridge> view, DocumentId document)
      : request_(std::move(request)), bridge_(bridge), view_(std::move(view)), document_(document) {}

  SchemeRequest& request() { return request_; }

  void deliver(BridgeReply reply) override {
    if (!bridge_.is_open(document_)) return request_.release();
    request_.finish(reply_response(std::move(reply)));
  }
  void reject(std::string text) override { request_.finish(rejected_response(text)); }
  void dropped() override {
    if (auto view = view_.lock()) view->hold_unanswered(std::move(request_));
  }
  // The page's fetch fails, and the page sends the call again over messages.
  void withheld() override { request_.release(); }

 private:
  SchemeRequest request_;
  Bridge& bridge_;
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
}

void ViewBridge::document_committed(std::string uri) {
  end_document();
  document_ = bridge_.open_document(weak_from_this(), DocumentFacts{window_label_, webview_label_, std::move(uri)});
}

void ViewBridge::view_gone() {
  end_document();
  view_ = nullptr;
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
  auto sink = std::make_unique<SchemeReplySink>(std::move(request), bridge_, weak_from_this(), document_);
  // Read only if the bridge asks, while it still holds the sink and so the request.
  pending.call.read_body = [held = &sink->request(),
                            type = pending.body_type]() -> std::expected<CallBody, std::string> {
    auto bytes = held->read_body();
    if (!bytes) return std::unexpected("failed to read the request body: " + bytes.error().message);
    return parse_call_body(type, std::move(*bytes));
  };
  bridge_.handle(std::move(pending.call), document_, std::move(sink));
}

void ViewBridge::handle_message(GBytesPtr text) { messages_.receive(document_, std::move(text)); }

void ViewBridge::evaluate(DocumentId, const std::string& script) {
  // The bridge evaluates only into a document that is open, and this view's
  // document is closed as soon as another commits.
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace orvalis
