#include "bridge/async_runtime.h"

#include <algorithm>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

namespace quorvane {

// Each is allocated once and never destroyed: destroying it would join its threads, and closing the
// window must end the process at once, abandoning whatever task is still under way.

asio::any_io_executor async_runtime() {
  // A few workers are enough for one window's list loads; every idle worker more is one more thread
  // woken per queued step.
  static asio::thread_pool* const pool =
      new asio::thread_pool(std::clamp(std::thread::hardware_concurrency(), 2U, 4U));
  return pool->get_executor();
}

asio::any_io_executor probe_runtime() {
  static asio::io_context* const probes = [] {
    auto* context = new asio::io_context(1);
    std::thread([context] {
      const auto work = asio::make_work_guard(*context);
      context->run();
    }).detach();
    return context;
  }();
  return probes->get_executor();
}

}  // namespace quorvane
