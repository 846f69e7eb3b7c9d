#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.hpp"
#include "bridge/message_queue.hpp"
#include "window/scheme_request.hpp"

namespace orvalis {

// The bridge's adapter for one web view: it reads each transport's calls
// and hands them to the bridge with a reply sink and the id of the view's
// current document, and evaluates scripts into that document. The bridge
// holds every fact of the document (labels, the address recorded at its
// commit: the engine's own address moves earlier, at a navigation's
// provisional start). Main thread only.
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
  // Transport B: a text message posted to the "ipc" handler, as the engine wrote it.
  void handle_message(GBytesPtr text);

  void evaluate(DocumentId document, const std::string& script) override;

  // A request with a wrong key: never answered, released when the document goes.
  void hold_unanswered(SchemeRequest request);

 private:
  void end_document();

  Bridge& bridge_;
  WebKitWebView* view_;  // cleared when the view goes
  std::string window_label_;
  std::string webview_label_;
  DocumentId document_ = 0;  // the bridge's id of the document shown; 0 before the first commit
  std::deque<SchemeRequest> unanswered_;
  MessageQueue messages_{bridge_};  // transport B, in arrival order
};

}  // namespace orvalis
