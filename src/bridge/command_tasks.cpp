/*
 * Builds the get_records reply and starts detached coroutines on the run time's two executors.
 * get_records tasks go through start_command_task, while pings tasks use start_probe_task.
 */
#include "bridge/command_tasks.h"

#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "bridge/async_runtime.h"
#include "bridge/command_arguments.h"
#include "bridge/send_reply.h"
#include "getjsonlist/get_records.h"
#include "getjsonlist/record_json.h"

namespace quorvane {
namespace {

// The argument and the list it read are gone when this returns, before the reply goes out.
CommandReply get_records_reply(const CommandRequest& request) {
  Result<CmdParams> params = extract_cmd_params(request, "get_records", "params");
  if (!params) return CommandReply::failure(params.error());
  Result<RecordList> records = get_records(params.value());
  if (!records) return CommandReply::failure(records.error());
  return CommandReply::success(serialize_record_list(records.value()));
}

}  // namespace

asio::awaitable<void> get_records_command_task(CommandRequest request) {
  // The reply is built while the request is still whole, because get_records_reply reads it by
  // reference. Only then does send_reply take its window and ids.
  CommandReply reply = get_records_reply(request);
  send_reply(std::move(request), std::move(reply));
  co_return;
}

void start_command_task(asio::awaitable<void> task) {
  asio::co_spawn(async_runtime(), std::move(task), asio::detached);
}

void start_probe_task(asio::awaitable<void> task) {
  asio::co_spawn(probe_runtime(), std::move(task), asio::detached);
}

}  // namespace quorvane
