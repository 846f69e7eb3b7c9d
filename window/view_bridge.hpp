#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "window/scheme_request.hpp"

namespace orvalis {

// The bridge's adapter for one web view: both transports, the record of the
// view's current top document, and script evaluation into it. The engine's
// own address moves at a navigation's provisional start, so the document and
// its address are recorded here at each commit. Main thread only.
class ViewBridge final : public ScriptHost, public std::enable_shared_from_this<ViewBridge> {
 public:
  ViewBridge(Bridge& bridge, WebKitWebView* view, std::string window_label, std::string webview_label);
  ~ViewBridge() override;
  ViewBridge(const ViewBridge&) = delete;
  ViewBridge& operator=(const ViewBridge&) = delete;

  // A top-level load committed at `uri`: the previous document has gone.
  void document_committed(std::string uri);
  // The view is being destroyed.
  void view_gone();

  // Transport A: a request to the "ipc" scheme from this view.
  void handle_request(SchemeRequest request);
  // Transport B: a text message posted to the "ipc" handler.
  void handle_message(const std::string& text);

  void evaluate(DocumentId document, const std::string& script) override;

  DocumentId document() const { return document_; }

 private:
  void end_document();
  CallSite site_for(DocumentId document) const;
  // The document a request with this Origin can have come from: the current
  // one when the origins agree, else none (a late request of a replaced page).
  DocumentId document_for_origin(const std::string& origin) const;
  void hold_unanswered(SchemeRequest request);

  Bridge& bridge_;
  WebKitWebView* view_;  // cleared when the view goes
  std::string window_label_;
  std::string webview_label_;
  DocumentId document_ = 0;
  std::string document_uri_;
  // Requests with a wrong key: never answered, released when their document goes.
  std::deque<SchemeRequest> unanswered_;
};

}  // namespace orvalis
