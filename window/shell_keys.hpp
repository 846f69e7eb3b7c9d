#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "support/signal_connection.hpp"

namespace orvalis {

class FindBar;

// What an operator's key asks of the window.
enum class ShellKey { Reload, ReloadBypassingCache, Back, Forward, Stop, Print, Find };

// The table of the shell's keys, matched on the keyval with only the
// modifiers of gtk_accelerator_get_default_mod_mask() counted (Caps Lock and
// Num Lock do not matter). `latin_keyval` is the keyval of the same hardware
// key in the first layout group, for layouts whose letters are not Latin
// (Ctrl+R stays Ctrl+R on a Cyrillic layout).
std::optional<ShellKey> shell_key_for(guint keyval, GdkModifierType state,
                                      std::optional<guint> latin_keyval = std::nullopt);

// The shell's keys in one window. The page has every key first: the engine
// hands a key back to the toolkit only when the page's keydown did not call
// preventDefault and nothing in the page used it, and only then does the
// table act (after the window's own handling, so a focused find entry keeps
// its keys too). Arrow keys never come back from the engine; Alt+Left and
// Alt+Right in the page are the page-side script's (history_keys.js). While
// the view's web process is dead the engine drops every key, so the table
// takes them from the view directly until a new load starts.
class ShellKeys {
 public:
  ShellKeys(GtkWindow* window, WebKitWebView* view, FindBar* find_bar);
  ~ShellKeys();

  ShellKeys(const ShellKeys&) = delete;
  ShellKeys& operator=(const ShellKeys&) = delete;

  // Runs `key` as if pressed; whether it did anything.
  bool run(ShellKey key);

 private:
  bool on_key_press(GdkEventKey* event);
  bool page_is_gone() const;
  void print();

  GtkWindow* window_;
  WebKitWebView* view_;  // null once the view is gone
  // The view's web process has died and no new load has started: there is
  // no page to give keys to, and the engine drops them.
  bool page_gone_ = false;
  FindBar* find_bar_;
  std::vector<SignalConnection> connections_;
};

}  // namespace orvalis
