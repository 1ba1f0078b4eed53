#pragma once
// The operating system's message for an error code, as the page shows it: "<message> (os error N)".

#include <string>

namespace quorvane::platform {

std::string os_error_text(int code);

}  // namespace quorvane::platform
