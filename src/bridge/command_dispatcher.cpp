#include "bridge/command_dispatcher.h"

#include <utility>

#include "bridge/command_tasks.h"
#include "bridge/pings_command_task.h"
#include "bridge/send_reply.h"

namespace quorvane {

void command_dispatcher(CommandRequest request) {
  dispatch_command(std::move(request), CommandEnvironment{});
}

void dispatch_command(CommandRequest request, const CommandEnvironment& /*environment*/) {
  // Names match whole and byte for byte: no trimming, no case folding.
  if (request.command == "get_records") {
    start_command_task(get_records_command_task(std::move(request)));
    return;
  }
  if (request.command == "pings") {
    start_command_task(pings_command_task(std::move(request)));
    return;
  }
  std::string refusal = "command " + request.command + " not found";
  send_reply(std::move(request), CommandReply::failure(std::move(refusal)));
}

}  // namespace quorvane
