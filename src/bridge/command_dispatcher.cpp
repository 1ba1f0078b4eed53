#include "bridge/command_dispatcher.h"

#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "bridge/async_runtime.h"
#include "bridge/pings_command_task.h"
#include "bridge/send_reply.h"

namespace quorvane {

void command_dispatcher(CommandRequest request) {
  dispatch_command(std::move(request), CommandEnvironment{});
}

void dispatch_command(CommandRequest request, const CommandEnvironment& /*environment*/) {
  // Names match whole and byte for byte: no trimming, no case folding.
  if (request.command == "pings") {
    // Detached: nothing waits for the task; it answers the request itself.
    asio::co_spawn(async_runtime(), pings_command_task(std::move(request)), asio::detached);
    return;
  }
  std::string refusal = "command " + request.command + " not found";
  send_reply(std::move(request), CommandReply::failure(std::move(refusal)));
}

}  // namespace quorvane
