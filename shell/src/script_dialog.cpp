// The page asks its questions inside its own window; the web view's alert(), confirm() and
// prompt() would show the page's address as the title and the toolkit's English buttons, so
// they are refused unseen (a confirm() reads as declined). The shell's own messages are
// dialogs of the program, in the context's texts.

#include "internal.hpp"

namespace shell {

namespace {

gboolean refuse_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) {
  return TRUE;  // handled: the dialog closes unanswered
}

}  // namespace

void show_message(Window& over, const std::string& text) {
  const MessageTexts& texts = over.app().context().messages;
  GtkWidget* box = gtk_message_dialog_new(over.is_visible() ? over.gtk_window() : nullptr,
                                          GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), texts.title.c_str());
  // Centred on a panel docked at the screen's edge it would reach past that edge; and it must
  // not end up behind a window kept above.
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_add_button(GTK_DIALOG(box), texts.accept.c_str(), GTK_RESPONSE_OK);
  g_signal_connect_swapped(box, "response", G_CALLBACK(gtk_widget_destroy), box);
  gtk_widget_show(box);
}

void refuse_script_dialogs(Window& window) {
  g_signal_connect(window.impl().view, "script-dialog", G_CALLBACK(refuse_script_dialog), nullptr);
}

}  // namespace shell
