/*
 * Routes each page command by its name. get_records becomes a task on the pool and pings a task on
 * the probes' thread. check_dns_pollution is answered on the calling thread, and any other name
 * gets a failure reply. Each branch moves the request once and returns, so exactly one path takes
 * it.
 */
#include "bridge/command_dispatcher.h"

#include <utility>

#include "bridge/command_arguments.h"
#include "bridge/command_tasks.h"
#include "bridge/pings_command_task.h"
#include "bridge/send_reply.h"
#include "dnscheck/dns_check.h"
#include "getjsonlist/record_json.h"

namespace quorvane {

void command_dispatcher(CommandRequest request) {
  dispatch_command(std::move(request), CommandEnvironment{});
}

namespace {

// Synchronous on the calling (event-loop) thread: answered before the dispatcher returns.
void run_dns_check(CommandRequest request, const dnscheck::DnsCheckSettings& settings) {
  constexpr std::string_view kCommand = "check_dns_pollution";
  Result<std::string> domain = extract_string_argument(request, kCommand, "domain");
  // An unusable argument is answered with its error, and the check never runs.
  if (!domain) {
    send_reply(std::move(request), CommandReply::failure(domain.error()));
    return;
  }
  Result<DnsCheckResult> result = check_dns_pollution(domain.value(), settings);
  send_reply(std::move(request), result ? CommandReply::success(serialize_dns_check_result(result.value()))
                                        : CommandReply::failure(result.error()));
}

}  // namespace

void dispatch_command(CommandRequest request, const CommandEnvironment& environment) {
  // Names match whole and byte for byte: no trimming, no case folding.
  if (request.command == "get_records") {
    start_command_task(get_records_command_task(std::move(request)));
    return;
  }
  if (request.command == "pings") {
    start_probe_task(pings_command_task(std::move(request)));
    return;
  }
  if (request.command == "check_dns_pollution") {
    run_dns_check(std::move(request), environment.dns_check);
    return;
  }
  // The refusal is built before the request is moved into send_reply, since it reads
  // request.command. For example, "foo" gives "command foo not found".
  std::string refusal = "command " + request.command + " not found";
  send_reply(std::move(request), CommandReply::failure(std::move(refusal)));
}

}  // namespace quorvane
