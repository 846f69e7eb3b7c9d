/*
 * An emission hook records each single press on a widget inside a window, and a later query
 * returns that record only if the pointer still holds the same button. The hook is given this
 * object's address, so the destructor must remove it.
 */
#include "modules/button_press_tracker.hpp"

namespace orvalis {

ButtonPressTracker::~ButtonPressTracker() {
  if (hook_id_) g_signal_remove_emission_hook(signal_id_, hook_id_);
}

void ButtonPressTracker::install() {
  // A second call would add a second hook and lose the id of the first.
  if (hook_id_) return;
  signal_id_ = g_signal_lookup("button-press-event", GTK_TYPE_WIDGET);
  // If the lookup finds no signal, the id stays zero and a later call tries again.
  if (signal_id_)
    hook_id_ = g_signal_add_emission_hook(signal_id_, 0, &ButtonPressTracker::on_press, this, nullptr);
}

gboolean ButtonPressTracker::on_press(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer data) {
  auto* self = static_cast<ButtonPressTracker*>(data);
  if (n_values < 2) return TRUE;
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_get_boxed(&values[1]));
  // Double and triple clicks arrive as other event types and leave the record alone.
  if (!widget || !event || event->type != GDK_BUTTON_PRESS) return TRUE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(toplevel)) return TRUE;
  const GdkEventButton& button = event->button;
  self->last_ = Press{GTK_WINDOW(toplevel), button.button, button.x_root, button.y_root, button.time};
  return TRUE;  // stay installed
}

std::optional<ButtonPressTracker::Press> ButtonPressTracker::held_press_in(GtkWindow* window) const {
  if (!last_ || last_->toplevel != window || last_->button < 1 || last_->button > 5) return std::nullopt;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_window || !pointer) return std::nullopt;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  // The button masks are consecutive bits: button 3 shifts the first mask by two. The range check
  // above keeps the shift within the five button bits.
  const auto held = static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (last_->button - 1));
  if (!(mask & held)) return std::nullopt;
  return last_;
}

}  // namespace orvalis
