#pragma once
// The shell's asynchronous run time: a multi-threaded pool, created on first use, alive until the
// process ends (it is never joined, so closing the window does not wait for tasks under way).

#include <asio/any_io_executor.hpp>

namespace quorvane {

asio::any_io_executor async_runtime();

}  // namespace quorvane
