#include "updater/build_settings.h"
#include "updater/update_key.h"

namespace quorvane::updater {

std::string update_public_key() { return std::string(build_settings::public_key); }

}  // namespace quorvane::updater
