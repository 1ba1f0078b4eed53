#include "updater/gtk_update_prompts.h"

#include <future>

namespace quorvane::updater {
namespace {

struct Question {
  GtkWindow* parent;
  std::string title;
  std::string text;
  std::promise<bool> answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* question = static_cast<Question*>(data);
  // Closing the dialog or pressing Escape arrives as another response and counts as No.
  question->answer.set_value(response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean show_question(gpointer data) {
  auto* question = static_cast<Question*>(data);
  GtkWidget* dialog = gtk_message_dialog_new(
      question->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),

      GTK_MESSAGE_INFO, GTK_BUTTONS_YES_NO, "%s", question->text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question->title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), question);
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool GtkUpdatePrompts::ask(const std::string& title, const std::string& text) {
  Question question{parent_, title, text, {}};
  std::future<bool> answer = question.answer.get_future();
  // An idle source always runs on the thread that iterates the default context (the window's);
  // g_main_context_invoke would run it right here whenever that context is not owned at the moment.
  g_idle_add(show_question, &question);
  return answer.get();
}

}  // namespace quorvane::updater
