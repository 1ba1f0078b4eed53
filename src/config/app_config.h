#pragma once
// The whole configuration of the application, fixed when the program is built.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_set.h"

namespace quorvane {

struct PackageInfo {
  std::string product_name;
  std::string version;  // semantic version text
  std::string authors;
  std::string description;
};

struct WindowSettings {
  std::string label;
  std::string content;  // entry page of the asset set
  std::string title;
  int width = 0;  // client area, logical pixels
  int height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool file_drop = true;
};

enum class WindowsInstallMode { basic_ui = 0, quiet = 1, passive = 2 };

struct UpdaterSettings {
  bool active = false;
  bool dialog = false;  // the shell's own dialogs ask before installing and before restarting
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 text of a minisign public-key file
  WindowsInstallMode windows_install_mode = WindowsInstallMode::passive;
  std::vector<std::string> installer_arguments;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;  // rows from the top, 4 bytes a pixel
};

struct AppConfig {
  PackageInfo package;
  std::vector<WindowSettings> windows;
  std::string identifier;           // names the web view's data folder
  std::string app_id;               // names the desktop entry, metadata, icons, window class and application id
  std::vector<std::string> icons;   // used when the program is packaged
  UpdaterSettings updater;
  std::vector<std::string> http_scope;  // URL patterns the shell's HTTP client may reach
  std::string link_pattern;             // addresses the shell may hand to the system
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_server_url;  // development builds load the page from here
  AssetSet assets;
  std::vector<WindowIcon> window_icons;  // one per size
};

// The compiled-in configuration.
AppConfig make_app_config();

}  // namespace quorvane
