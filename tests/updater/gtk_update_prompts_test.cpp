// The questions as real GTK dialogs on an Xvfb display of the test's own.
#include "updater/gtk_update_prompts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>

// Passed to posix_spawnp so Xvfb inherits this process's environment.
extern char** environ;

namespace quorvane::updater {
namespace {

// Xvfb on a free display number that it picks itself (-displayfd).
class Xvfb {
 public:
  Xvfb() {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    // Xvfb writes the display number it picked to this descriptor, followed by a newline.
    std::string fd = std::to_string(pipe_fds[1]);
    char* argv[] = {
        const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"), fd.data(),
        const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1024x768x24"),
        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
    EXPECT_EQ(::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ), 0);
    ::close(pipe_fds[1]);
    // The read loop stops at the newline or at end of file. Closing this process's write end first
    // means end of file arrives once Xvfb's copy is closed.
    std::string number;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    // For example, a written "3" gives the display name ":3".
    display_ = ":" + number;
  }
  // Stops the server and waits for it so no zombie process is left behind.
  ~Xvfb() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Returns the last visible message dialog among the toplevel windows. Until one appears, it blocks
// in one iteration of the default main context at a time so pending GTK work can run on this
// thread.
GtkMessageDialog* wait_for_dialog() {
  while (true) {
    GList* windows = gtk_window_list_toplevels();
    GtkMessageDialog* found = nullptr;
    for (GList* it = windows; it; it = it->next) {
      if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
        found = GTK_MESSAGE_DIALOG(it->data);
      }
    }
    g_list_free(windows);
    if (found) return found;
    g_main_context_iteration(nullptr, TRUE);
  }
}

// Returns a copy of a string property, empty when the property is unset; g_object_get hands back
// an owned copy, which is freed here.
std::string string_property(GObject* object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

TEST(GtkUpdatePrompts, AsksInAYesNoDialogOverTheWindow) {
  Xvfb xvfb;
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  // Fails the test instead of aborting when GTK cannot open the display.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  GtkUpdatePrompts prompts(GTK_WINDOW(window));

  struct Case {
    gint response;
    bool answer;
  };
  for (const Case& c :
       {Case{GTK_RESPONSE_YES, true}, Case{GTK_RESPONSE_NO, false}, Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
    // ask blocks until the dialog is answered, so it runs on another thread while this one finds
    // the dialog and responds to it.
    auto answer = std::async(std::launch::async, [&] {
      return prompts.ask("Ready to Restart",
                         "The installation was successful, do you want to restart the application now?");
    });
    GtkMessageDialog* dialog = wait_for_dialog();
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), std::string("Ready to Restart"));
    EXPECT_EQ(string_property(G_OBJECT(dialog), "text"),
              "The installation was successful, do you want to restart the application now?");
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_INFO);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES), nullptr);
    EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO), nullptr);

    // Emits the response as a button would; closing the window (DELETE_EVENT) counts as No, like
    // the No button.
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    EXPECT_EQ(answer.get(), c.answer) << c.response;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace quorvane::updater
