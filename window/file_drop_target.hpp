#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bridge/event_sink.hpp"
#include "support/signal_connection.hpp"
#include "support/timeout_source.hpp"

namespace orvalis {

// Takes file drags (a URI list) over the web view from the engine and raises
// them as "shell://drag-enter" / "-over" / "-drop" / "-leave" with local
// paths and the pointer position. Other drags (text, and links or images
// dragged inside the page, which come from this process) stay with the engine.
class FileDropTarget {
 public:
  FileDropTarget(GtkWidget* widget, std::string label, EventSink* events);
  ~FileDropTarget();

 private:
  bool carries_files(GdkDragContext* context) const;
  nlohmann::json position(int x, int y) const;
  void emit(std::string_view event, nlohmann::json payload);

  GtkWidget* widget_;
  std::string label_;
  EventSink* events_;
  std::vector<SignalConnection> connections_;
  bool entered_ = false;
  int pending_enter_ = 0;  // data requests for drag-enter not yet answered
  bool dropping_ = false;
  int x_ = 0, y_ = 0;
  TimeoutSource leave_later_;
};

}  // namespace orvalis
