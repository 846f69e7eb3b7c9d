/*
 * Builds a search bar from GTK widgets and drives WebKit's find controller with it. Typing in the
 * entry or opening the bar runs search(), which asks the controller to highlight the text and to
 * count it; the answers arrive later as signals and end in show_count(). Enter and the arrow
 * buttons go through step(), which moves between matches only when the controller already holds
 * the entry's text. The view and finder pointers turn null when the view is destroyed, so methods
 * that use them check first.
 */
#include "window/find_bar.hpp"

#include <atk/atk.h>

#include "support/gerror.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis {

namespace {

// Goes to the engine as its counting limit and to find_count_text() as `max`; the two must agree,
// or the "Más de" line would name the wrong limit.
constexpr unsigned kMaxMatches = 1000;
// Shared by the search and the count, so that the number shown follows the same matching rule as
// the highlights. Wrapping makes a step past the last match go on at the first.
constexpr auto kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// A shade lighter than the window's #1e1b4b, with light text and icons
// (contrast about 11:1, the no-match text about 9:1); the entry keeps the
// theme's own colours.
constexpr const char* kStyle =
    "box.find-bar { background-color: #2a2666; border-top: 1px solid #4338ca; padding: 3px 6px; }"
    "label { color: #e0e7ff; margin: 0 8px; }"
    "label.no-match { color: #fecaca; font-weight: bold; }"
    "button { color: #e0e7ff; background: none; border-color: transparent; box-shadow: none; }"
    "button:hover, button:focus { background-color: rgba(224, 231, 255, 0.16); }";

// A provider added to a style context applies to that widget alone, not to its children, so the
// bar, the label and each button need their own call.
void style(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Screen readers read the name; the tooltip says the same to the eye.
void name(GtkWidget* widget, const char* text) {
  atk_object_set_name(gtk_widget_get_accessible(widget), text);
  gtk_widget_set_tooltip_text(widget, text);
}

GtkWidget* icon_button(const char* icon, const char* label, GtkCssProvider* provider) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  name(button, label);
  style(button, provider);
  return button;
}

}  // namespace

// With a `max` of 1000, 1000 matches still read "1000 coincidencias", while 1001 or more read "Más
// de 1000 coincidencias". Zero and one come first because their wording differs.
std::string find_count_text(unsigned matches, unsigned max) {
  if (matches == 0) return "Sin coincidencias";
  if (matches == 1) return "1 coincidencia";
  if (matches > max) return "Más de " + std::to_string(max) + " coincidencias";
  return std::to_string(matches) + " coincidencias";
}

FindBar::FindBar(GtkBox* box, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  // Each style context takes its own reference to the provider, so this one may be dropped when
  // the constructor ends.
  auto provider = adopt(gtk_css_provider_new());
  GErrorSlot error;  // the style is fixed here and always parses
  gtk_css_provider_load_from_data(provider.get(), kStyle, -1, error.out());

  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar_), "find-bar");
  style(bar_, provider.get());

  entry_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Buscar en la página");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 28);
  name(entry_, "Buscar en la página");
  status_ = gtk_label_new("");
  style(status_, provider.get());
  GtkWidget* previous = icon_button("go-up-symbolic", "Coincidencia anterior", provider.get());
  GtkWidget* next = icon_button("go-down-symbolic", "Coincidencia siguiente", provider.get());
  GtkWidget* close_button = icon_button("window-close-symbolic", "Cerrar la búsqueda", provider.get());

  gtk_box_pack_start(GTK_BOX(bar_), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), status_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar_), close_button, FALSE, FALSE, 0);
  // Showing everything first marks the children visible, so that open() needs to show only the
  // bar. The no-show-all flag comes last: set earlier, it would make this call do nothing.
  // Afterwards it keeps a show-all on the window from revealing the closed bar.
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_box_pack_start(box, bar_, FALSE, FALSE, 0);

  connections_.push_back(
      connect<void(GtkSearchEntry*)>(entry_, "search-changed", [this](GtkSearchEntry*) { search(); }));
  connections_.push_back(
      connect<void(GtkSearchEntry*)>(entry_, "stop-search", [this](GtkSearchEntry*) { close(); }));
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      entry_, "key-press-event",
      [this](GtkWidget*, GdkEvent* event) -> gboolean { return on_entry_key(&event->key); }));
  // Escape: the search entry's own stop-search; from the bar's buttons the
  // key itself, which comes up to the bar since a button does not use it.
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      bar_, "key-press-event", [this](GtkWidget*, GdkEvent* event) -> gboolean {
        // The mask drops lock states such as Caps Lock, so Escape still closes the bar with them
        // on; Escape with Ctrl, Shift or Alt is passed on.
        const auto modifiers = event->key.state & gtk_accelerator_get_default_mod_mask();
        if (event->key.keyval != GDK_KEY_Escape || modifiers != 0) return FALSE;
        close();
        return TRUE;
      }));
  connections_.push_back(connect<void(GtkButton*)>(previous, "clicked", [this](GtkButton*) { step(false); }));
  connections_.push_back(connect<void(GtkButton*)>(next, "clicked", [this](GtkButton*) { step(true); }));
  connections_.push_back(connect<void(GtkButton*)>(close_button, "clicked", [this](GtkButton*) { close(); }));

  connections_.push_back(connect<void(WebKitFindController*, guint)>(
      finder_, "counted-matches", [this](WebKitFindController*, guint matches) { show_count(matches); }));
  connections_.push_back(connect<void(WebKitFindController*)>(finder_, "failed-to-find-text",
                                                              [this](WebKitFindController*) { show_count(0); }));
  // Another page: the count of the old one means nothing there.
  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        // Waits for the finished load, so that the whole document is searched; a closed bar starts
        // nothing and leaves the new page without highlights.
        if (event == WEBKIT_LOAD_FINISHED && is_open()) search();
      }));
  connections_.push_back(connect<void(GtkWidget*)>(view_, "destroy", [this](GtkWidget*) {
    // With both pointers null, open(), search() and step() return at once and close() skips the
    // engine. The bar is hidden directly, as there is no view left to take the focus.
    view_ = nullptr;
    finder_ = nullptr;
    gtk_widget_hide(bar_);
  }));
}

FindBar::~FindBar() = default;

// Reads the bar's own visible flag, which stays set even while the window around it is hidden.
bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

std::string FindBar::status_text() const { return gtk_label_get_text(GTK_LABEL(status_)); }

void FindBar::open() {
  if (!view_) return;
  const bool was_open = is_open();
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);  // selects the entry's text
  // close() ended the engine's search, so reopening runs it again for the text still in the entry.
  // On a bar already open this only brings the focus back, and the current match stays where it
  // is.
  if (!was_open) search();
}

void FindBar::close() {
  // Without this check, a close on a hidden bar would still pull the focus to the view.
  if (!is_open()) return;
  gtk_widget_hide(bar_);
  if (finder_) webkit_find_controller_search_finish(finder_);
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  if (!finder_) return;
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (!text || !*text) {
    // An emptied entry ends the search, which removes the highlights. The zero passed on does not
    // read as a failed search, because show_count() sees the empty entry and blanks the line.
    webkit_find_controller_search_finish(finder_);
    show_count(0);
    return;
  }
  // Two separate requests: the first highlights and selects a match, the second only yields the
  // number, through "counted-matches".
  webkit_find_controller_search(finder_, text, kFindOptions, kMaxMatches);
  webkit_find_controller_count_matches(finder_, text, kFindOptions, kMaxMatches);
}

void FindBar::step(bool forward) {
  if (!finder_) return;
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (!text || !*text) return;
  // Enter may come before the entry's short typing pause has run the search.
  const char* searched = webkit_find_controller_get_search_text(finder_);
  // For text the engine has not searched yet, the new search itself selects a match; stepping as
  // well would skip past it. Example: "cas" was searched, "casa" is typed and Enter pressed at
  // once, so "casa" is searched and the next Enter steps.
  if (!searched || g_strcmp0(searched, text) != 0) return search();
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
}

void FindBar::show_count(unsigned matches) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  const bool searching = text && *text;
  // The entry is read now, not when the count was asked for, so an answer that arrives after the
  // entry was emptied leaves the line blank.
  const std::string status = searching ? find_count_text(matches, kMaxMatches) : "";
  gtk_label_set_text(GTK_LABEL(status_), status.c_str());
  // A screen reader in the entry hears the count with it.
  atk_object_set_description(gtk_widget_get_accessible(entry_), status.c_str());
  GtkStyleContext* label = gtk_widget_get_style_context(status_);
  GtkStyleContext* entry = gtk_widget_get_style_context(entry_);
  // Only a real search without matches is marked as an error. The other branch must remove both
  // classes, or the marks would outlast the failed search.
  if (searching && matches == 0) {
    gtk_style_context_add_class(label, "no-match");
    gtk_style_context_add_class(entry, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_remove_class(label, "no-match");
    gtk_style_context_remove_class(entry, GTK_STYLE_CLASS_ERROR);
  }
}

bool FindBar::on_entry_key(GdkEventKey* event) {
  const auto modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Plain Enter steps forward and Shift+Enter back. With Ctrl or Alt the key is left to the
      // entry's own handling.
      if (modifiers != 0 && modifiers != GDK_SHIFT_MASK) return false;
      step(modifiers == 0);
      return true;
    default:
      return false;
  }
}

}  // namespace orvalis
