#include "platform/linux/gtk/message_window.h"

#include <gtk/gtk.h>

namespace quor::platform::gtk {

struct MessageWindow::Impl {
  GtkWidget* dialog = nullptr;
  GMainLoop* loop = nullptr;
  bool closed = false;
};

MessageWindow::MessageWindow(const MessageWindowText& text) : impl_(std::make_unique<Impl>()) {
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             text.headline.c_str());
  impl_->dialog = dialog;
  gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
  // A message dialog names itself by its kind ("Error") for screen readers;
  // the title says whose window it is.
  atk_object_set_name(gtk_widget_get_accessible(dialog), text.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.details.c_str());
  GtkWidget* close = gtk_dialog_add_button(GTK_DIALOG(dialog), text.close_label.c_str(), GTK_RESPONSE_CLOSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The details hold a path and a reason the user may want to copy.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = labels; l; l = l->next) {
    if (GTK_IS_LABEL(l->data)) gtk_label_set_selectable(GTK_LABEL(l->data), TRUE);
  }
  g_list_free(labels);

  // Every way of closing ends in one "response" (the title bar's close and
  // Escape give GTK_RESPONSE_DELETE_EVENT).
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { static_cast<MessageWindow*>(data)->close(); }),
                   this);
  gtk_widget_show_all(dialog);
  // The button, not a selectable label (which would select all its text).
  gtk_widget_grab_focus(close);
  gtk_window_present(GTK_WINDOW(dialog));
}

MessageWindow::~MessageWindow() {
  gtk_widget_destroy(impl_->dialog);
  g_main_loop_unref(impl_->loop);
}

void MessageWindow::run() {
  if (!impl_->closed) g_main_loop_run(impl_->loop);
}

void MessageWindow::close() {
  if (impl_->closed) return;
  impl_->closed = true;
  gtk_widget_hide(impl_->dialog);
  g_main_loop_quit(impl_->loop);
}

}  // namespace quor::platform::gtk
