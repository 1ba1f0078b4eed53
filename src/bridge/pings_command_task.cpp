/*
 * Answers the pings command: it reads the address, awaits one probe and replies with the latency
 * or the error text.
 */
#include "bridge/pings_command_task.h"

#include <utility>

#include "bridge/command_arguments.h"
#include "bridge/send_reply.h"
#include "ping/pings.h"

namespace quorvane {

asio::awaitable<void> pings_command_task(CommandRequest request) {
  auto address = extract_string_argument(request, "pings", "address");
  if (!address) {
    // A missing or non-string address is answered at once, without any probe.
    send_reply(std::move(request), CommandReply::failure(address.error()));
    co_return;
  }
  const Result<std::int64_t> latency = co_await pings(std::move(address).value());
  send_reply(std::move(request),
             latency ? CommandReply::success(latency.value()) : CommandReply::failure(latency.error()));
}

}  // namespace quorvane
