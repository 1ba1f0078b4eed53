#pragma once
// The application's own origin: a custom scheme, the same on every start (the page's local storage
// belongs to it).

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr char kAppScheme[] = "quorvane";
inline constexpr char kAppOrigin[] = "quorvane://localhost";
inline constexpr char kAppRoot[] = "quorvane://localhost/";

// Whether the web view may follow a navigation to `uri`: its own origin (or the development server's),
// and the page's own blob/about documents. Everything else would take the window away from the page.
inline bool stays_in_app(std::string_view uri, const std::optional<std::string>& dev_server_url) {
  const auto within = [uri](std::string_view origin) {
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
  };
  if (within(kAppOrigin)) return true;
  if (dev_server_url && within(std::string_view(*dev_server_url))) return true;
  return uri.starts_with("blob:") || uri == "about:blank";
}

}  // namespace quorvane
