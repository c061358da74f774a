// The page's confirm() and alert() as dialogs of the program: its title and button texts, modal
// and transient for the asking window. The web view's own dialog would show its page's address
// as the title and the toolkit's button labels. The shell's own messages look the same.

#include "internal.hpp"

namespace shell {

namespace {

GtkWidget* message_box(GtkWindow* parent, GtkMessageType type, const std::string& title, const char* text) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  return box;
}

// One open question: the web view's dialog stays referenced until the answer closes it.
struct Question {
  Window* window;
  WebKitScriptDialog* dialog;
  bool answered = false;
};

void on_response(GtkDialog* box, int response, gpointer data) {
  auto& question = *static_cast<Question*>(data);
  if (webkit_script_dialog_get_dialog_type(question.dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(question.dialog, response == GTK_RESPONSE_OK);
  }
  webkit_script_dialog_close(question.dialog);
  question.answered = true;
  Window& window = *question.window;
  gtk_widget_destroy(GTK_WIDGET(box));
  // A window manager may focus no window after a transient of a window kept out of the taskbar
  // closes, which would leave the keyboard nowhere: the asking window takes the focus back.
  if (window.is_visible()) window.focus();
}

void forget_question(gpointer data, GClosure*) {
  auto* question = static_cast<Question*>(data);
  if (!question->answered) webkit_script_dialog_close(question->dialog);  // the window went first
  webkit_script_dialog_unref(question->dialog);
  delete question;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const ScriptDialogTexts& texts = window.app().context().script_dialogs;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  if (texts.accept.empty() || (!confirm && type != WEBKIT_SCRIPT_DIALOG_ALERT)) return FALSE;

  GtkWidget* box = message_box(window.gtk_window(), confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                               confirm ? texts.confirm_title : texts.alert_title, webkit_script_dialog_get_message(dialog));
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(box), texts.cancel.c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(box), texts.accept.c_str(), GTK_RESPONSE_OK);
  // Return accepts and Escape (the dialog's close) refuses, as in the web view's own dialog.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(accept);

  webkit_script_dialog_ref(dialog);
  g_signal_connect_data(box, "response", G_CALLBACK(on_response), new Question{&window, dialog}, forget_question,
                        GConnectFlags{});
  gtk_widget_show(box);
  return TRUE;
}

}  // namespace

void show_message(Window& over, const std::string& text) {
  const ScriptDialogTexts& texts = over.app().context().script_dialogs;
  GtkWidget* box = message_box(over.is_visible() ? over.gtk_window() : nullptr, GTK_MESSAGE_WARNING, texts.alert_title,
                               text.c_str());
  // Centred on a panel docked at the screen's edge it would reach past that edge; and it must
  // not end up behind a window kept above.
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_add_button(GTK_DIALOG(box), texts.accept.c_str(), GTK_RESPONSE_OK);
  g_signal_connect_swapped(box, "response", G_CALLBACK(gtk_widget_destroy), box);
  gtk_widget_show(box);
}

void attach_script_dialogs(Window& window) {
  g_signal_connect(window.impl().view, "script-dialog", G_CALLBACK(on_script_dialog), &window);
}

}  // namespace shell
