#include "ping/identifiers_in_flight.h"

#include <cstdlib>

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

namespace quorvane::ping {
namespace {

// With a few hundred probes in flight a draw clashes about once in 200; eight in a row never do
// unless the generator is broken.
constexpr int kDraws = 8;
// Where another socket of the host holds the drawn identifier (a ping socket's bind says so).
constexpr int kRedraws = 4;

}  // namespace

IdentifiersInFlight::IdentifiersInFlight(asio::execution_context& context, RandomSource random)
    : asio::execution_context::service(context), random_(std::move(random)) {
  if (!random_) random_ = [] { return static_cast<std::uint32_t>(arc4random()); };
}

IdentifiersInFlight& IdentifiersInFlight::of(const asio::any_io_executor& executor) {
  return asio::use_service<IdentifiersInFlight>(asio::query(executor, asio::execution::context));
}

bool IdentifiersInFlight::held(std::uint16_t identifier) const { return holders_.count(identifier) != 0; }

std::uint16_t IdentifiersInFlight::hold_fresh() {
  std::uint16_t identifier = 0;
  const std::lock_guard lock(mutex_);
  for (int draw = 0; draw < kDraws; ++draw) {
    identifier = static_cast<std::uint16_t>(random_() & 0xFFFF);
    if (!held(identifier)) break;
  }
  // Only a full table leaves the last draw shared.
  for (std::uint32_t step = 0; held(identifier) && step < 0xFFFF; ++step) ++identifier;
  ++holders_[identifier];
  return identifier;
}

void IdentifiersInFlight::hold(std::uint16_t identifier) {
  const std::lock_guard lock(mutex_);
  ++holders_[identifier];
}

void IdentifiersInFlight::release(std::uint16_t identifier) {
  const std::lock_guard lock(mutex_);
  const auto entry = holders_.find(identifier);
  if (entry != holders_.end() && --entry->second == 0) holders_.erase(entry);
}

HeldIdentifier::HeldIdentifier(IdentifiersInFlight& registry)
    : registry_(registry), value_(registry.hold_fresh()), redraws_left_(kRedraws) {}

HeldIdentifier::~HeldIdentifier() { registry_.release(value_); }

std::optional<std::uint16_t> HeldIdentifier::redraw() {
  if (redraws_left_ == 0) return std::nullopt;
  --redraws_left_;
  const std::uint16_t next = registry_.hold_fresh();
  registry_.release(value_);
  value_ = next;
  return value_;
}

void HeldIdentifier::settle_on(std::uint16_t on_wire) {
  if (on_wire == value_) return;
  registry_.hold(on_wire);
  registry_.release(value_);
  value_ = on_wire;
}

}  // namespace quorvane::ping
