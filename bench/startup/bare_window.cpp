// The yardstick: the plainest WebKitGTK window that shows the same page from the same scheme. No bridge,
// no transparency, no downloads, no link handling: what any shell has to pay for at minimum.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "assets/asset_set.h"
#include "shell/asset_scheme.h"

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  static const quorvane::AssetSet assets(quorvane::embedded_asset_entries());

  const gchar* data = g_get_user_data_dir();
  gchar* folder = g_build_filename(data, "quorvane-bare-window", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", folder, nullptr);
  g_free(folder);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  quorvane::register_asset_scheme(context, assets);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1025, 665);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quorvane://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
