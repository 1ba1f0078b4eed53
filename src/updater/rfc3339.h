#pragma once
// Checks a date and time in RFC 3339 form ("2026-12-15T19:30:00Z", "...T19:30:00.5+08:00").

#include <string_view>

#include "common/result.h"

namespace quorvane::updater {

struct DateTimeChecked {};

// Fails with a short message naming the first part that does not parse.
Result<DateTimeChecked> check_rfc3339(std::string_view text);

}  // namespace quorvane::updater
