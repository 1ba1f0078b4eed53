#pragma once
// The reload keys of a browser window: WebKitGTK binds none, and the page's own text tells the user to
// press F5.

#include <optional>

#include <gdk/gdk.h>

namespace quorvane {

enum class Reload { keep_cache, bypass_cache };

// F5 and Ctrl+R reload; Shift+F5, Ctrl+F5 and Ctrl+Shift+R reload past the cache. `modifiers` is the
// event's state as GDK gives it: Caps Lock and Num Lock do not matter, any other modifier makes the key
// none of these.
std::optional<Reload> reload_for_key(guint keyval, GdkModifierType modifiers);

}  // namespace quorvane
