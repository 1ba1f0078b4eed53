#pragma once
// Hands an address (http, https, mailto, tel) to the system's default handler for its scheme.

#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvane::platform {

struct Opened {};

Result<Opened> open_with_default_handler(std::string_view address);

}  // namespace quorvane::platform
