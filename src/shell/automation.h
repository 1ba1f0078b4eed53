#pragma once
// Whether a WebDriver may take over the window. Only the test build (quorvane-automation) links the
// variant that allows it; the product links the one that does not.

#include <webkit2/webkit2.h>

#include "config/app_config.h"

namespace quorvane::automation {

bool allowed();

// Lets an automation session drive `view` (created with "is-controlled-by-automation" = allowed()).
void enable(WebKitWebContext* context, WebKitWebView* view, const PackageInfo& package);

}  // namespace quorvane::automation
