#pragma once
// Serves the application's own origin from the embedded asset set.

#include <webkit2/webkit2.h>

#include "assets/asset_set.h"

namespace quorvane {

// Registers the scheme as secure and CORS-enabled; `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetSet& assets);

}  // namespace quorvane
