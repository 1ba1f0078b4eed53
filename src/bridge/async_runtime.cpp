#include "bridge/async_runtime.h"

#include <algorithm>
#include <thread>

#include <asio/thread_pool.hpp>

namespace quorvane {

asio::any_io_executor async_runtime() {
  // Allocated once and never destroyed: the pool's destructor would join its threads, and closing
  // the window must end the process at once, abandoning whatever task is still under way.
  // A few workers are enough for one window's probes and list loads; every idle worker more is one
  // more thread woken per queued step, which showed as a several-fold slower probe round trip.
  static asio::thread_pool* const pool =
      new asio::thread_pool(std::clamp(std::thread::hardware_concurrency(), 2U, 4U));
  return pool->get_executor();
}

}  // namespace quorvane
