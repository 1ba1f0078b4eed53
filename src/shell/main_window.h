#pragma once
// The window "main": a GTK window holding the web view that shows the page, and the shell half of the
// bridge for it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/posted_text.h"
#include "config/app_config.h"
#include "shell/builtin_modules.h"
#include "shell/gobject_owner.h"
#include "shell/link_pattern.h"
#include "shell/web_view_reply_window.h"
#include "updater/window_updater.h"

namespace quorvane {

using CommandHandler = std::function<void(CommandRequest)>;

class MainWindow {
 public:
  // Shows the window and starts loading `start_uri`. `config` and `links` must outlive the window.
  MainWindow(const AppConfig& config, const WindowSettings& settings, WebKitWebContext* context,
             const LinkPattern& links, CommandHandler dispatch, const std::string& start_uri);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  MainWindow(MainWindow&&) = delete;
  MainWindow& operator=(MainWindow&&) = delete;

 private:
  static void on_posted_text(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_link_clicked(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_update_check(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_draw_background(GtkWidget*, cairo_t* cairo, gpointer);
  static void on_destroy(GtkWidget*, gpointer);

  void connect(gpointer instance, const char* signal, GCallback callback);
  void start_updater();

  const AppConfig& config_;
  const LinkPattern& links_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  WebKitWebView* view_ = nullptr;  // owned by window_
  std::shared_ptr<WebViewReplyWindow> reply_window_;
  std::unique_ptr<BuiltinModules> modules_;
  PostedTextHandlers handlers_;
  std::unique_ptr<updater::WindowUpdater> updater_;
  std::vector<std::unique_ptr<SignalConnection>> connections_;  // declared last: disconnected first
};

}  // namespace quorvane
