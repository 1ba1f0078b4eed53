#include "ping/reply_table.h"

namespace quorvane::ping {

Result<std::shared_ptr<ReplySlot>> ReplyTable::insert(const ReplyKey& key) {
  auto slot = std::make_shared<ReplySlot>(executor_, 1);
  const std::lock_guard lock(mutex_);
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
    closing.swap(slots_);
  }
  for (auto& [key, slot] : closing) slot->close();
}

}  // namespace quorvane::ping
