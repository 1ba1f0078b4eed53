/*
 * Passes the configured key through unchanged.
 */
#include "updater/update_key.h"

namespace quorvane::updater {

std::string update_public_key(std::string configured) { return configured; }

}  // namespace quorvane::updater
