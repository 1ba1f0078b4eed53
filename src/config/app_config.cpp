/*
 * Builds the compiled-in application configuration as one value. It holds a single main window and
 * the updater switched on, with its endpoint and key taken from the updater's build settings. The
 * identifiers and development URL come from the application's build settings, alongside the
 * embedded assets and window icons. The designated initializers in make_app_config must follow
 * AppConfig's member order.
 */
#include "config/app_config.h"

#include <iterator>

#include "config/build_settings.h"
#include "updater/build_settings.h"

namespace quorvane {
namespace {

#include "window_icons.inc"

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.content = "index.html";
  window.title = "Quorvane";
  window.width = 1025;
  window.height = 665;
  window.transparent = true;
  return window;
}

UpdaterSettings updater_settings() {
  UpdaterSettings settings;
  settings.active = true;
  settings.dialog = true;
  settings.windows_install_mode = WindowsInstallMode::passive;
  // Endpoint and public key are build settings of the update flow.
  settings.endpoints = {std::string(updater::build_settings::endpoint)};
  settings.public_key = std::string(updater::build_settings::public_key);
  return settings;
}

}  // namespace

AppConfig make_app_config() {
  // The link pattern needs a scheme, at least one word character, then at least one more
  // character: tel:12 matches, tel:1 does not.
  AppConfig config{
      .package = {.product_name = "Quorvane", .version = "1.2.3", .authors = "you", .description = "GTK web app"},
      .windows = {main_window()},
      .identifier = build_settings::kIdentifier,
      .app_id = build_settings::kAppId,
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico", "icons/icon.png"},
      .updater = updater_settings(),
      .http_scope = {},
      .link_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)",
      .content_security_policy = std::nullopt,
      .dev_server_url = std::nullopt,
      .assets = AssetSet(embedded_asset_entries()),
      .window_icons = {std::begin(kWindowIcons), std::end(kWindowIcons)},
  };
  // Evaluated at compile time; with an empty build setting the URL stays std::nullopt.
  if constexpr (build_settings::kDevServerUrl[0] != '\0') config.dev_server_url = build_settings::kDevServerUrl;
  return config;
}

}  // namespace quorvane
