/*
 * The product's variant: automation is refused and enable does nothing.
 */
#include "shell/automation.h"

namespace quorvane::automation {

bool allowed() { return false; }

void enable(WebKitWebContext*, WebKitWebView*, const PackageInfo&) {}

}  // namespace quorvane::automation
