#pragma once
// The shell's asynchronous run time, created on first use and alive until the process ends (never
// joined, so closing the window does not wait for tasks under way):
// - a small multi-threaded pool for the list loads and the updater, whose steps may block;
// - one thread of its own for the latency probes, owning their ICMP sockets and running each pings
//   task from its start to its reply, so a probe is handed between no threads but the caller's and
//   this one, and nothing that blocks on the pool can hold it up.

#include <asio/any_io_executor.hpp>

namespace quorvane {

asio::any_io_executor async_runtime();

asio::any_io_executor probe_runtime();

}  // namespace quorvane
