#pragma once
// The protocol's lines as each side writes them: queued without waiting, written one write at a time,
// and nothing waits on the run time while none is queued.

#include <string>

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error_code.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace quorvane::ping {

// Writes what `queue` holds, and what is added to it meanwhile, until it is empty; the error of a
// write that failed. Run it only while no other write to `stream` is under way.
template <typename Stream>
asio::awaitable<asio::error_code> write_queued_lines(Stream& stream, std::string& queue) {
  std::string writing;
  while (!queue.empty()) {
    writing.swap(queue);
    const auto [error, written] =
        co_await asio::async_write(stream, asio::buffer(writing), asio::experimental::as_tuple(asio::use_awaitable));
    writing.clear();
    if (error) co_return error;
  }
  co_return asio::error_code();
}

}  // namespace quorvane::ping
