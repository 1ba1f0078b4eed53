/*
 * Builds the single top-level window. It applies the settings and icons, registers three script
 * message channels with the bridge script, creates the web view and connects each handler through
 * SignalConnection. Posted text goes to route_posted_text with the dispatch, module and console
 * handlers. Allowed links go to the system handler, and update messages rerun the updater's check.
 * Navigation policy keeps the view on the app's origin, and destroying the window quits the GTK
 * main loop.
 */
#include "shell/main_window.h"

#include <optional>

#include "bridge/async_runtime.h"
#include "platform/url_opener.h"
#include "shell/app_origin.h"
#include "shell/automation.h"
#include "shell/bridge_script.h"
#include "shell/gtk_compat.h"
#include "shell/reload_keys.h"
#include "updater/platform_installer.h"
#include "updater/update_key.h"

namespace quorvane {
namespace {

void apply_window_settings(GtkWindow* window, const WindowSettings& settings, const std::vector<WindowIcon>& icons) {
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);

  // Every size, so the desktop scales none of them.
  GList* pixbufs = nullptr;
  for (const WindowIcon& icon : icons) {
    // Each pixbuf uses icon.rgba's memory without copying or freeing it, so that data must outlive
    // the window; rows are width * 4 bytes, e.g. 512 for a 128-pixel icon.
    pixbufs = g_list_append(pixbufs, gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              icon.width, icon.height, icon.width * 4, nullptr,
                                                              nullptr));
  }
  gtk_window_set_icon_list(window, pixbufs);
  // The window keeps its own references to the icons, so the list and the references made here are
  // released.
  g_list_free_full(pixbufs, g_object_unref);
}

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content_manager) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                      content_manager, "is-controlled-by-automation",
                                      automation::allowed() ? TRUE : FALSE, nullptr));
}

}  // namespace

MainWindow::MainWindow(const AppConfig& config, const WindowSettings& settings, WebKitWebContext* context,
                       const LinkPattern& links, CommandHandler dispatch, const std::string& start_uri)
    : config_(config),
      links_(links),
      window_(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      content_manager_(webkit_user_content_manager_new()) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  apply_window_settings(window, settings, config.window_icons);

  compat::register_message_handler(content_manager_.get(), "quorvane");
  compat::register_message_handler(content_manager_.get(), "quorvaneLink");
  compat::register_message_handler(content_manager_.get(), "quorvaneUpdate");
  // Injected into the top frame at document start, so it runs on each top-level load before the
  // page's own scripts.
  WebKitUserScript* script = webkit_user_script_new(
      std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);

  view_ = new_web_view(context, content_manager_.get());
  reply_window_ = std::make_shared<WebViewReplyWindow>(view_);
  modules_ = std::make_unique<BuiltinModules>(window);
  handlers_ = PostedTextHandlers{
      .dispatch = std::move(dispatch),
      .module = [this](ModuleRequest request) { modules_->handle(std::move(request)); },
      .console_error =
          [this](std::string text) {
            // Dumping the text as JSON yields an escaped script literal: a"b becomes "a\"b".
            // Invalid UTF-8 is replaced instead of throwing.
            const auto literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            reply_window_->evaluate("console.error(" + literal + ");");
          },
  };

  if (settings.transparent) {
    // An RGBA visual and nothing painted behind the page: where the page paints nothing, the desktop shows.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_.get()))) {
      gtk_widget_set_visual(window_.get(), visual);
    }
    gtk_widget_set_app_paintable(window_.get(), TRUE);
    connect(window_.get(), "draw", G_CALLBACK(on_draw_background));
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  // The "::name" detail gives each handler only its own channel's messages.
  connect(content_manager_.get(), "script-message-received::quorvane", G_CALLBACK(on_posted_text));
  connect(content_manager_.get(), "script-message-received::quorvaneLink", G_CALLBACK(on_link_clicked));
  connect(content_manager_.get(), "script-message-received::quorvaneUpdate", G_CALLBACK(on_update_check));
  connect(view_, "decide-policy", G_CALLBACK(on_decide_policy));
  // On the window, so the keys reach it before the web view and the page, wherever the focus is.
  connect(window_.get(), "key-press-event", G_CALLBACK(on_key_press));
  // No handler for the view's "close": that is the page's window.close(), and closing is the user's alone
  // (the window's close box ends the program through "destroy").
  connect(window_.get(), "destroy", G_CALLBACK(on_destroy));

  automation::enable(context, view_, config.package);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, start_uri.c_str());
  if (settings.visible) gtk_widget_show_all(window_.get());
  start_updater();
}

// The window exists: the first update check starts now, later ones when the page asks.
void MainWindow::start_updater() {
  const UpdaterSettings& updates = config_.updater;
  // With updates or their dialog off, updater_ stays null and later check requests from the page
  // do nothing.
  if (!updates.active || !updates.dialog) return;
  // Both number the install modes as the configuration does.
  auto installer = updater::platform_package_installer(
      static_cast<updater::WindowsInstallMode>(static_cast<int>(updates.windows_install_mode)),
      updates.installer_arguments);
  if (!installer) return;  // without the executable's path there is nothing to install into
  updater_ = std::make_unique<updater::WindowUpdater>(
      GTK_WINDOW(window_.get()), [reply = reply_window_](std::string script) { reply->evaluate(std::move(script)); },
      updater::startup_update_settings(config_.package.product_name, config_.package.version, updates.endpoints,
                                       updater::update_public_key(updates.public_key)),
      std::move(installer).value(), async_runtime());
  updater_->check();
}

MainWindow::~MainWindow() {
  // Disconnecting first means the destroy below cannot run on_destroy and quit the main loop, or
  // reach this half-destroyed object.
  connections_.clear();
  gtk_widget_destroy(window_.get());
}

void MainWindow::connect(gpointer instance, const char* signal, GCallback callback) {
  // Each handler gets this MainWindow as data and is disconnected when connections_ is cleared,
  // unless its object is gone already.
  connections_.push_back(std::make_unique<SignalConnection>(instance, signal, callback, this));
}

void MainWindow::on_posted_text(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  route_posted_text(compat::script_message_text(message), window->reply_window_, window->handlers_);
}

void MainWindow::on_link_clicked(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  const auto* window = static_cast<MainWindow*>(self);
  const std::string address = compat::script_message_text(message);
  // A refused address, or one no handler takes, does nothing at all.
  if (window->links_.allows(address)) (void)platform::open_with_default_handler(address);
}

void MainWindow::on_update_check(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->updater_) window->updater_->check();
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  const auto* window = static_cast<MainWindow*>(self);
  // Requests to open a new window are refused outright, so the page never gets a second one.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !stays_in_app(uri, window->config_.dev_server_url)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // WebKit's own decision: show what it can, download attachments
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto* window = static_cast<MainWindow*>(self);
  // Keys that reload_for_key does not map return FALSE and go on to the view and the page; mapped
  // keys are consumed.
  const std::optional<Reload> reload = reload_for_key(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!reload) return FALSE;
  if (*reload == Reload::bypass_cache) {
    webkit_web_view_reload_bypass_cache(window->view_);
  } else {
    webkit_web_view_reload(window->view_);
  }
  return TRUE;
}

gboolean MainWindow::on_draw_background(GtkWidget*, cairo_t* cairo, gpointer) {
  // SOURCE replaces the window's pixels with full transparency instead of blending over them.
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cairo);
  return FALSE;  // then the web view draws on top
}

// Destroying the window ends the main loop, unless the destructor destroys it after disconnecting
// this handler.
void MainWindow::on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace quorvane
