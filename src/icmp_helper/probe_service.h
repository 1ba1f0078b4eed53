#pragma once
// The helper's work once its raw sockets are open and its capability is gone: each request line from
// the input is one probe on the shared socket of its family, each answer one line on the output, in
// the order the probes end. One thread runs everything.

#include <asio/io_context.hpp>

#include "common/result.h"
#include "ping/icmp_client.h"

namespace quorvane::icmp_helper {

// The raw socket of each family, or why the system refused it.
struct RawClients {
  Result<ping::IcmpClient> v4;
  Result<ping::IcmpClient> v6;
};

// Serves until the input ends and every probe in flight is answered, or until the input breaks the
// protocol or the output is gone; the exit code: 0 at the end of the input, 2 after a fault (told on
// standard error), 1 when the output failed.
int serve_probes(asio::io_context& io, RawClients& clients, int input, int output);

}  // namespace quorvane::icmp_helper
