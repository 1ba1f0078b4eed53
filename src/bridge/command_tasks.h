#pragma once
// The commands that run as tasks on the shared run time. Each task owns its request and answers it
// exactly once, on a worker thread.

#include <asio/awaitable.hpp>

#include "bridge/command_request.h"

namespace quorvane {

asio::awaitable<void> get_records_command_task(CommandRequest request);

// Start a task on async_runtime() (list loads) or probe_runtime() (pings) and let it go: nothing
// waits for it, cancels it or collects its outcome. A task that faults ends unanswered; the run time
// and the other tasks go on.
void start_command_task(asio::awaitable<void> task);
void start_probe_task(asio::awaitable<void> task);

}  // namespace quorvane
