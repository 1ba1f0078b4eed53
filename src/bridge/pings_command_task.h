#pragma once

#include <asio/awaitable.hpp>

#include "bridge/command_request.h"

namespace quorvane {

// The command "pings": the argument "address", one probe, and the reply (a JSON integer of whole
// milliseconds or the error text). Runs on the probes' thread of the run time; owns its request.
asio::awaitable<void> pings_command_task(CommandRequest request);

}  // namespace quorvane
