#include "ping/identifiers_in_flight.h"

#include <cstdint>
#include <set>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace quorvane::ping {
namespace {

// A generator stuck on one value: every draw after the first clashes.
IdentifiersInFlight& stuck_on(asio::io_context& io, std::uint32_t value) {
  return asio::make_service<IdentifiersInFlight>(io, [value] { return value; });
}

TEST(IdentifiersInFlight, NoTwoHeldAtOnceAreEqualEvenWhenEveryDrawIs) {
  asio::io_context io;
  IdentifiersInFlight& identifiers = stuck_on(io, 0x7FFFFu);  // the low 16 bits: 0xFFFF
  std::set<std::uint16_t> held;
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(held.insert(identifiers.hold_fresh()).second) << "hold " << i;
  EXPECT_TRUE(held.count(0xFFFF) && held.count(0)) << "the search goes on past 0xFFFF";
  // Released, the drawn value is free again.
  identifiers.release(0xFFFF);
  EXPECT_EQ(identifiers.hold_fresh(), 0xFFFF);
}

TEST(IdentifiersInFlight, TheSystemsPickIsHeldBesideAClashingDraw) {
  asio::io_context io;
  IdentifiersInFlight& identifiers = stuck_on(io, 0x1234);
  {
    HeldIdentifier probe(identifiers);
    EXPECT_EQ(probe.value(), 0x1234);
    identifiers.hold(0x1234);  // the system put another probe's requests on the wire with it
    identifiers.release(0x1234);
    EXPECT_NE(identifiers.hold_fresh(), 0x1234) << "one release left the probe's hold";
  }
}

TEST(HeldIdentifier, RedrawsAFewTimesThenSettlesOnTheSystemsPick) {
  asio::io_context io;
  std::uint32_t next = 100;
  IdentifiersInFlight& identifiers = asio::make_service<IdentifiersInFlight>(io, [&next] { return next++; });
  {
    HeldIdentifier probe(identifiers);
    EXPECT_EQ(probe.value(), 100);
    std::vector<std::uint16_t> redrawn;
    while (const auto identifier = probe.redraw()) redrawn.push_back(*identifier);
    EXPECT_EQ(redrawn, (std::vector<std::uint16_t>{101, 102, 103, 104}));
    EXPECT_EQ(probe.value(), 104);
    probe.settle_on(0x59a3);
    EXPECT_EQ(probe.value(), 0x59a3);
    // The refused draws and the one given up are free; the system's pick is held.
    next = 100;
    EXPECT_EQ(identifiers.hold_fresh(), 100);
    next = 0x59a3;
    EXPECT_NE(identifiers.hold_fresh(), 0x59a3);
  }
  next = 0x59a3;
  EXPECT_EQ(identifiers.hold_fresh(), 0x59a3) << "released with the probe";
}

}  // namespace
}  // namespace quorvane::ping
