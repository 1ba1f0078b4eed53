#pragma once

#include "bridge/command_dispatcher.h"
#include "common/result.h"

namespace quorvane::driver {

struct DriverOptions {
  CommandEnvironment environment;
};

// The driver's flags, all of them here; each sets a peer in the commands' environment.
Result<DriverOptions> parse_driver_options(int argc, const char* const* argv);

}  // namespace quorvane::driver
