#include "window/shell_keys.hpp"

#include "support/gobject_ptr.hpp"
#include "support/main_thread.hpp"
#include "window/find_bar.hpp"

namespace orvalis {

namespace {

struct KeyBinding {
  guint keyval;  // lower case for letters
  GdkModifierType modifiers;
  ShellKey key;
};

constexpr auto kNone = GdkModifierType(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kCtrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto kAlt = GDK_MOD1_MASK;

constexpr KeyBinding kBindings[] = {
    {GDK_KEY_F5, kNone, ShellKey::Reload},
    {GDK_KEY_r, kCtrl, ShellKey::Reload},
    {GDK_KEY_F5, kShift, ShellKey::ReloadBypassingCache},
    {GDK_KEY_r, kCtrlShift, ShellKey::ReloadBypassingCache},
    {GDK_KEY_Left, kAlt, ShellKey::Back},
    {GDK_KEY_KP_Left, kAlt, ShellKey::Back},
    {GDK_KEY_Right, kAlt, ShellKey::Forward},
    {GDK_KEY_KP_Right, kAlt, ShellKey::Forward},
    {GDK_KEY_Escape, kNone, ShellKey::Stop},
    {GDK_KEY_p, kCtrl, ShellKey::Print},
    {GDK_KEY_f, kCtrl, ShellKey::Find},
};

std::optional<ShellKey> lookup(guint keyval, GdkModifierType modifiers) {
  // Shift turns r into R; the table names the letter once.
  keyval = gdk_keyval_to_lower(keyval);
  for (const KeyBinding& binding : kBindings)
    if (binding.keyval == keyval && binding.modifiers == modifiers) return binding.key;
  return std::nullopt;
}

// The keyval that the event's hardware key gives in the first layout group,
// with the event's Shift level.
std::optional<guint> latin_keyval_of(GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint keyval = 0;
  if (!keymap ||
      !gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(event->state), 0,
                                           &keyval, nullptr, nullptr, nullptr))
    return std::nullopt;
  return keyval;
}

}  // namespace

std::optional<ShellKey> shell_key_for(guint keyval, GdkModifierType state, std::optional<guint> latin_keyval) {
  const auto modifiers = GdkModifierType(state & gtk_accelerator_get_default_mod_mask());
  if (auto key = lookup(keyval, modifiers)) return key;
  // Only letters that the layout does not give as Latin fall back to the
  // first group: on a Latin layout the key the operator sees is the one that counts.
  const gunichar typed = gdk_keyval_to_unicode(keyval);
  if (latin_keyval && typed > 0x7F && g_unichar_isalpha(typed)) return lookup(*latin_keyval, modifiers);
  return std::nullopt;
}

ShellKeys::ShellKeys(GtkWindow* window, WebKitWebView* view, FindBar* find_bar)
    : window_(window), view_(view), find_bar_(find_bar) {
  // After the window's own handling: a key comes here only when no widget
  // used it, and from the web view only when the page did not take it (the
  // engine sends such keys through the window once more).
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      window_, "key-press-event",
      [this](GtkWidget*, GdkEvent* event) -> gboolean { return on_key_press(&event->key); }, G_CONNECT_AFTER));
  connections_.push_back(connect<void(GtkWidget*)>(view_, "destroy", [this](GtkWidget*) { view_ = nullptr; }));

  connections_.push_back(connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view_, "web-process-terminated",
      [this](WebKitWebView*, WebKitWebProcessTerminationReason) { page_gone_ = true; }));
  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        // Any step of a load means a web process again (a step may come
        // before this object hears of the death, but never all of them).
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
          page_gone_ = false;
      }));
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      view_, "key-press-event",
      [this](GtkWidget*, GdkEvent* event) -> gboolean { return page_is_gone() && on_key_press(&event->key); }));
}

ShellKeys::~ShellKeys() = default;

bool ShellKeys::on_key_press(GdkEventKey* event) {
  auto key = shell_key_for(event->keyval, GdkModifierType(event->state), latin_keyval_of(event));
  if (!key) return false;
  // History keys in the page are the page-side script's: the engine keeps
  // arrow keys, and one that did come back must not step twice.
  const bool from_page = view_ && !page_is_gone() && gtk_window_get_focus(window_) == GTK_WIDGET(view_);
  if (from_page && (*key == ShellKey::Back || *key == ShellKey::Forward)) return false;
  return run(*key);
}

bool ShellKeys::page_is_gone() const {
  // A load under way has a new web process, which gets the keys.
  return view_ && page_gone_ && !webkit_web_view_is_loading(view_);
}

bool ShellKeys::run(ShellKey key) {
  if (!view_) return false;
  switch (key) {
    case ShellKey::Reload:
      webkit_web_view_reload(view_);
      return true;
    case ShellKey::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view_);
      return true;
    case ShellKey::Back:
      if (!webkit_web_view_can_go_back(view_)) return false;
      webkit_web_view_go_back(view_);
      return true;
    case ShellKey::Forward:
      if (!webkit_web_view_can_go_forward(view_)) return false;
      webkit_web_view_go_forward(view_);
      return true;
    case ShellKey::Stop:
      if (!webkit_web_view_is_loading(view_)) return false;
      webkit_web_view_stop_loading(view_);
      return true;
    case ShellKey::Print:
      print();
      return true;
    case ShellKey::Find:
      if (!find_bar_) return false;
      find_bar_->open();
      return true;
  }
  return false;
}

void ShellKeys::print() {
  // The dialog runs its own loop; it starts from the main loop, not inside
  // the engine's hand-back of the key event, and holds what it needs.
  defer([window = ref(window_), view = ref(view_)] {
    if (gtk_widget_get_toplevel(GTK_WIDGET(view.get())) != GTK_WIDGET(window.get())) return;
    auto operation = adopt(webkit_print_operation_new(view.get()));
    webkit_print_operation_run_dialog(operation.get(), window.get());
  });
}

}  // namespace orvalis
