/*
 * Implements the slot's bounded wait and the mutex-guarded table where pingers register awaited
 * keys and the receive loop takes their slots.
 */
#include "ping/reply_table.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvane::ping {

asio::awaitable<ReplySlot::Outcome> ReplySlot::wait(std::chrono::steady_clock::duration timeout) {
  // A slot already filled or closed returns at once without arming the timer.
  if (!reply_ && !closed_) {
    waiter_.expires_after(timeout);
    // Ends with the time-out, or aborted by put() or close().
    (void)co_await waiter_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
  co_return reply_ ? Outcome::reply : closed_ ? Outcome::closed : Outcome::timed_out;
}

Result<std::shared_ptr<ReplySlot>> ReplyTable::insert(const ReplyKey& key) {
  auto slot = std::make_shared<ReplySlot>(executor_);
  const std::lock_guard lock(mutex_);
  // emplace keeps an existing entry, so a duplicate key fails and the first waiter keeps its slot.
  if (!slots_.emplace(key, slot).second) return fail("Multiple identical request");
  return slot;
}

std::shared_ptr<ReplySlot> ReplyTable::take(const ReplyKey& key) {
  const std::lock_guard lock(mutex_);
  const auto entry = slots_.find(key);
  if (entry == slots_.end()) return nullptr;
  auto slot = std::move(entry->second);
  slots_.erase(entry);
  return slot;
}

void ReplyTable::close_all() {
  std::map<ReplyKey, std::shared_ptr<ReplySlot>> closing;
  {
    const std::lock_guard lock(mutex_);
    // Emptying the table under the lock and closing afterwards keeps the lock out of each close().
    closing.swap(slots_);
  }
  for (auto& [key, slot] : closing) slot->close();
}

}  // namespace quorvane::ping
