/*
 * Checks parse_ip_address, which yields an address only when the whole text is one IPv4 address in
 * dotted decimal or one IPv6 address in its standard forms. It also checks the probe path, which
 * refuses any other text. A refused text gives an empty optional. An accepted one is checked for
 * its family and for the canonical text to_string gives back.
 */
#include "ping/address_parse.h"

#include <gtest/gtest.h>

#include "probe_runner.h"

namespace quorvane::ping {
namespace {

// Anything around or added to an address is refused: spaces, brackets, zone ids, ports, prefix
// lengths and host names. IPv4 needs exactly four decimal parts from 0 to 255, with no leading
// zeros, signs or hex. IPv6 allows at most eight groups of up to four hex digits and at most one
// "::". An embedded IPv4 part may only fill the last 32 bits and must itself be valid.
TEST(ParseIpAddress, RefusesEverythingButOneWholeAddress) {
  for (const char* text : {"",
                           " ",
                           "192.0.2.1 ",
                           " 192.0.2.1",
                           "[2001:db8::1]",
                           "fe80::1%12",
                           "fe80::1%eth0",
                           "192.0.2.1:53",
                           "192.0.2.0/24",
                           "2001:db8::/32",
                           "dns.example",
                           "localhost",
                           "010.0.0.1",
                           "00.0.0.1",
                           "256.0.0.1",
                           "1.2.3",
                           "1.2.3.4.5",
                           "1.2.3.",
                           ".1.2.3",
                           "1..2.3",
                           "1.2.3.-4",
                           "+1.2.3.4",
                           "0x7f.0.0.1",
                           "1234.0.0.1",
                           "1:2:3:4:5:6:7",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7:8::",
                           "::1:2:3:4:5:6:7:8",
                           "1::2::3",
                           ":::",
                           ":1::",
                           "1::2:",
                           ":1:2:3:4:5:6:7",
                           "12345::",
                           "g::1",
                           "::1.2.3",
                           "::256.0.0.1",
                           "::01.2.3.4",
                           "1.2.3.4::",
                           "1.2.3.4::5",
                           "::1.2.3.4:5",
                           "1:2:3:4:5:6:7:1.2.3.4"}) {
    EXPECT_FALSE(parse_ip_address(text).has_value()) << '"' << text << '"';
  }
}

TEST(ParseIpAddress, ReadsBothStandardForms) {
  struct Case {
    const char* text;
    bool v4;
    const char* canonical;
  };
  for (const auto& [text, v4, canonical] : std::initializer_list<Case>{
           {"192.0.2.1", true, "192.0.2.1"},
           {"0.0.0.0", true, "0.0.0.0"},
           {"255.255.255.255", true, "255.255.255.255"},
           {"10.0.0.1", true, "10.0.0.1"},
           {"::", false, "::"},
           {"::1", false, "::1"},
           {"1::", false, "1::"},
           {"2001:DB8::a", false, "2001:db8::a"},
           {"1:2:3:4:5:6:7::", false, "1:2:3:4:5:6:7:0"},
           {"::2:3:4:5:6:7:8", false, "0:2:3:4:5:6:7:8"},
           {"1:2:3:4:5:6:7:8", false, "1:2:3:4:5:6:7:8"},
           {"0001:02:003:0:0:0:0:ffff", false, "1:2:3::ffff"},
           {"::ffff:192.0.2.1", false, "::ffff:192.0.2.1"},
           {"1:2:3:4:5:6:1.2.3.4", false, "1:2:3:4:5:6:102:304"},
           {"::0.0.0.0", false, "::"},
       }) {
    const auto address = parse_ip_address(text);
    ASSERT_TRUE(address.has_value()) << text;
    EXPECT_EQ(address->is_v4(), v4) << text;
    EXPECT_EQ(address->to_string(), canonical) << text;
  }
}

// Each text, including the empty one, is expected to fail with the same "Invalid IP address" error
// from probe_concurrently. The texts cover a trailing space, brackets, a zone id, a port and a
// host name.
TEST(Pings, InvalidAddressTextFailsBeforeAnySocket) {
  const auto results =
      testing::probe_concurrently({"192.0.2.1 ", "[::1]", "::1%1", "127.0.0.1:0", "localhost", ""});
  for (const auto& result : results) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Invalid IP address");
  }
}

}  // namespace
}  // namespace quorvane::ping
