#include "shell/shell.h"

#include "platform/user_folders.h"
#include "shell/app_origin.h"
#include "shell/asset_scheme.h"
#include "shell/downloads.h"

namespace quorvane {
namespace {

GObjectPtr<WebKitWebContext> new_web_context(const AppConfig& config) {
  // The profile, local storage among it, lives in a folder named after the identifier.
  const auto data = platform::app_data_folder(config.identifier).string();
  const auto cache = platform::app_cache_folder(config.identifier).string();
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  return GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data_manager.get()));
}

}  // namespace

Result<std::unique_ptr<Shell>> Shell::build(const AppConfig& config, LinkPattern links, CommandHandler dispatch) {
  // The window's class (X11 WM_CLASS) and application id (Wayland) are the application id, whatever the
  // executable is called: a desktop ties the window to the desktop entry of that name. The application
  // name is what people read, in dialog titles among others.
  g_set_prgname(config.app_id.c_str());
  g_set_application_name(config.package.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display: ") + (display != nullptr ? display : ""));
  }
  gdk_set_program_class(config.app_id.c_str());  // after GTK's start-up, which sets a capitalised one
  if (config.windows.size() != 1) return fail("the configuration must hold exactly one window");

  std::unique_ptr<Shell> shell(new Shell(config, std::move(links)));
  shell->context_ = new_web_context(config);
  register_asset_scheme(shell->context_.get(), config.assets);
  save_downloads_in_download_folder(shell->context_.get());

  const std::string start = config.dev_server_url ? *config.dev_server_url : kAppRoot;
  shell->window_ = std::make_unique<MainWindow>(config, config.windows.front(), shell->context_.get(), shell->links_,
                                                std::move(dispatch), start);
  return shell;
}

Shell::~Shell() = default;

void Shell::run() { gtk_main(); }

}  // namespace quorvane
