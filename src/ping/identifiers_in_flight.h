#pragma once
// The echo identifiers that the probes of one run time carry while they are in flight. Two probes of
// one address with one identifier cannot tell their replies apart on a raw socket (sequence number and
// payload are fixed), so no probe draws an identifier that another one holds.
//
// One per execution context (an asio service): the run time that owns the probes' sockets owns this
// too, and a second run time (a test's pool) starts from nothing.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>

namespace quorvane::ping {

class IdentifiersInFlight : public asio::execution_context::service {
 public:
  using key_type = IdentifiersInFlight;
  using RandomSource = std::function<std::uint32_t()>;

  // `random` defaults to the C library's ChaCha-based generator, which the system seeds.
  explicit IdentifiersInFlight(asio::execution_context& context, RandomSource random = {});

  static IdentifiersInFlight& of(const asio::any_io_executor& executor);

  // The low 16 bits of a random draw that no held identifier equals, drawn again on a clash; held
  // until released. Should every draw clash, the next free value after the last draw.
  std::uint16_t hold_fresh();
  // Holds an identifier the system chose (counted, so a clash never releases another's hold).
  void hold(std::uint16_t identifier);
  void release(std::uint16_t identifier);

 private:
  void shutdown() override {}
  bool held(std::uint16_t identifier) const;

  RandomSource random_;
  std::mutex mutex_;
  std::unordered_map<std::uint16_t, int> holders_;
};

// One probe's hold on its identifier, from the first draw to the end of the probe.
class HeldIdentifier {
 public:
  explicit HeldIdentifier(IdentifiersInFlight& registry);
  HeldIdentifier(const HeldIdentifier&) = delete;
  HeldIdentifier& operator=(const HeldIdentifier&) = delete;
  ~HeldIdentifier();

  std::uint16_t value() const { return value_; }
  // A fresh draw in place of the held one, which the system refused; nullopt once the few redraws
  // a probe gets are used up.
  std::optional<std::uint16_t> redraw();
  // Holds the identifier the system put on the wire instead of ours.
  void settle_on(std::uint16_t on_wire);

 private:
  IdentifiersInFlight& registry_;
  std::uint16_t value_;
  int redraws_left_;
};

}  // namespace quorvane::ping
