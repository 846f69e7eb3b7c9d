#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "support/signal_connection.hpp"

namespace orvalis {

// The count line of the find bar for a number of matches (more than `max`
// matches: the engine stopped counting).
std::string find_count_text(unsigned matches, unsigned max);

// A slim bar below the web view for finding text in the page with the
// engine's find controller: the search follows the typing, Enter and
// Shift+Enter go to the next and previous match, the count of matches is
// shown, Escape closes the bar and gives the page its focus back. Below the
// view, not above it: opening it takes its height from the bottom of the
// view, so the text the operator is reading does not move.
class FindBar {
 public:
  // Packs the hidden bar into `box` after the view.
  FindBar(GtkBox* box, WebKitWebView* view);
  ~FindBar();

  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar with the entry focused and its text selected; searches
  // again for what it holds.
  void open();
  // Hides the bar, clears the highlights and focuses the view.
  void close();

  bool is_open() const;
  GtkWidget* widget() const { return bar_; }
  // What the count line says now ("" while nothing is searched).
  std::string status_text() const;

 private:
  void search();
  void step(bool forward);
  void show_count(unsigned matches);
  bool on_entry_key(GdkEventKey* event);

  WebKitWebView* view_;  // null once the view is gone
  WebKitFindController* finder_ = nullptr;
  GtkWidget* bar_ = nullptr;  // owned by the box
  GtkWidget* entry_ = nullptr;
  GtkWidget* status_ = nullptr;
  std::vector<SignalConnection> connections_;
};

}  // namespace orvalis
