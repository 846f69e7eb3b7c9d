/*
 * Stops a navigation that would send a form again and asks the operator first. take() keeps the
 * engine's policy decision and opens the dialog, whose response comes back through answer() to use
 * or ignore that decision. While one decision is held, further resends are ignored without a
 * question.
 */
#include "window/resubmit_guard.hpp"

#include <utility>

namespace orvalis {

ResubmitGuard::~ResubmitGuard() {
  close_dialog();
  // The engine still waits for a held decision, so going away counts as a refusal.
  if (held_) webkit_policy_decision_ignore(held_.get());
}

void ResubmitGuard::close_dialog() {
  // Disconnected first, so that no response can reach answer() while the dialog is taken down.
  response_.disconnect();
  if (!dialog_) return;
  GtkWidget* dialog = std::exchange(dialog_, nullptr);
  // The weak pointer holds the address of dialog_; left registered, it could write into this
  // object after its end.
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
  gtk_widget_destroy(dialog);
}

bool ResubmitGuard::take(WebKitPolicyDecision* decision, const char* method, NavigationCause cause) {
  // False leaves the decision untouched, for the caller to settle.
  if (!navigation_resends_form(method ? method : "", cause)) return false;
  // One question at a time; what comes while it is open is not sent.
  if (held_) {
    webkit_policy_decision_ignore(decision);
    return true;
  }
  // Our own reference keeps the decision alive after the handler returns, until the operator
  // answers.
  held_ = ref(decision);
  ask();
  return true;
}

void ResubmitGuard::ask() {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  dialog_ = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                   GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "¿Enviar el formulario otra vez?");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog_),
      "Esta página es la respuesta a un formulario. Cargarla otra vez envía el formulario de nuevo al "
      "servicio: un pago, por ejemplo, se haría otra vez.");
  // The window may take the dialog with it (destroy-with-parent).
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_window_set_title(GTK_WINDOW(dialog_), "Reenviar el formulario");
  GtkWidget* keep = gtk_dialog_add_button(GTK_DIALOG(dialog_), "_No enviar", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Enviar de nuevo", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
  // Escape and closing the window give other response codes than ACCEPT, so they count as not
  // sending.
  response_ = connect<void(GtkDialog*, gint)>(
      dialog_, "response", [this](GtkDialog*, gint response) { answer(response == GTK_RESPONSE_ACCEPT); });
  gtk_widget_grab_focus(keep);
  gtk_window_present(GTK_WINDOW(dialog_));
}

void ResubmitGuard::answer(bool send) {
  close_dialog();
  // held_ is emptied before the engine hears the answer, so a navigation that follows can be held
  // in turn.
  GObjectPtr<WebKitPolicyDecision> decision = std::move(held_);
  if (!decision) return;
  if (send)
    webkit_policy_decision_use(decision.get());
  else
    webkit_policy_decision_ignore(decision.get());
}

}  // namespace orvalis
