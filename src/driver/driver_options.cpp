#include "driver/driver_options.h"

#include <string>
#include <string_view>

namespace quorvane::driver {

Result<DriverOptions> parse_driver_options(int argc, const char* const* argv) {
  DriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Each flag that injects a peer into options.environment gets its branch here.
    return fail("unknown option " + std::string(flag));
  }
  return options;
}

}  // namespace quorvane::driver
