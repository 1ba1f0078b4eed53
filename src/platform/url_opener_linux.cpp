/*
 * Asks GIO to launch the default application for the address; if that fails, GIO's message (or "no
 * handler" without one) becomes the failure text.
 */
#include "platform/url_opener.h"

#include <gio/gio.h>

namespace quorvane::platform {

Result<Opened> open_with_default_handler(std::string_view address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(address).c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return fail(std::move(text));
  }
  return Opened{};
}

}  // namespace quorvane::platform
