/*
 * Keeps DNS answers in a list ordered by last use, keyed by record type and lower-cased name. find
 * drops an entry that has expired and moves a hit to the front. store replaces any entry with the
 * same key, puts the new one at the front and trims the back once past capacity.
 */
#include "dnscheck/answer_cache.h"

#include <algorithm>

namespace quorvane::dnscheck {

std::string AnswerCache::key_of(const DnsName& name, RecordType type) {
  return std::to_string(static_cast<std::uint16_t>(type)) + ' ' + name_key(name);
}

std::optional<std::vector<asio::ip::address>> AnswerCache::find(const DnsName& name, RecordType type,
                                                                Clock::time_point now) {
  const std::string key = key_of(name, type);
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (found == entries_.end()) return std::nullopt;
  // An entry is already stale at its expiry instant: expires equal to now counts as expired.
  if (found->expires <= now) {
    entries_.erase(found);
    return std::nullopt;
  }
  entries_.splice(entries_.begin(), entries_, found);
  return entries_.front().addresses;
}

void AnswerCache::store(const DnsName& name, RecordType type, std::vector<asio::ip::address> addresses,
                        std::uint32_t ttl_seconds, Clock::time_point now) {
  if (capacity_ == 0 || ttl_seconds == 0 || addresses.empty()) return;
  const std::string key = key_of(name, type);
  entries_.remove_if([&](const Entry& e) { return e.key == key; });
  entries_.push_front({key, std::move(addresses), now + std::chrono::seconds(ttl_seconds)});
  if (entries_.size() > capacity_) entries_.pop_back();
}

}  // namespace quorvane::dnscheck
