#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace orvalis {

// Remembers the last mouse-button press that reached any widget, with the
// toplevel it happened in: a window-manager move started later (a page's
// start_dragging arrives after its mousedown) needs the press's button,
// position and time. Installed while the object lives.
class ButtonPressTracker {
 public:
  struct Press {
    GtkWindow* toplevel = nullptr;  // compared only, never dereferenced
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  };

  ButtonPressTracker() = default;
  ~ButtonPressTracker();
  ButtonPressTracker(const ButtonPressTracker&) = delete;
  ButtonPressTracker& operator=(const ButtonPressTracker&) = delete;

  // Hooks the toolkit's button-press signal; needs an initialised toolkit.
  void install();
  // The last press in `window` whose button is still held down.
  std::optional<Press> held_press_in(GtkWindow* window) const;

 private:
  static gboolean on_press(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer self);
  guint signal_id_ = 0;
  gulong hook_id_ = 0;
  std::optional<Press> last_;
};

}  // namespace orvalis
