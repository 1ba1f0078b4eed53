#include "bridge/async_runtime.h"

#include <algorithm>
#include <thread>

#include <asio/thread_pool.hpp>

namespace quorvane {

asio::any_io_executor async_runtime() {
  // Allocated once and never destroyed: the pool's destructor would join its threads, and closing
  // the window must end the process at once, abandoning whatever task is still under way.
  static asio::thread_pool* const pool =
      new asio::thread_pool(std::max(2U, std::thread::hardware_concurrency()));
  return pool->get_executor();
}

}  // namespace quorvane
