#include "bridge/command_dispatcher.h"

#include <utility>

#include "bridge/send_reply.h"

namespace quorvane {

void command_dispatcher(CommandRequest request) { dispatch_command(std::move(request), CommandEnvironment{}); }

void dispatch_command(CommandRequest request, const CommandEnvironment& /*environment*/) {
  // Names match whole and byte for byte: no trimming, no case folding.
  std::string refusal = "command " + request.command + " not found";
  send_reply(std::move(request), CommandReply::failure(std::move(refusal)));
}

}  // namespace quorvane
