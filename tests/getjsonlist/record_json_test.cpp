/*
 * Checks the JSON side of the getjsonlist code: records and record lists are written as objects
 * with sorted keys, DNS check results as arrays of address text, and values that fail to decode
 * are named in error text. ip_address_text is expected to give dotted decimal for IPv4 and the RFC
 * 5952 short form for IPv6. The "integer `5`" style fragments from describe_unexpected also appear
 * inside the errors of cmd_params_from_json_value. Each test compares whole dumped strings, so any
 * change in key order, spacing or escaping fails.
 */
#include "getjsonlist/record_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

using nlohmann::json;

// Keys sort by byte value, so the upper-case "IP" (0x49) comes before "delay" and "name". The
// output shows that the three constructor values fill name, IP and delay in that order.
TEST(Serialize, MembersComeInByteOrderOfTheirKeys) {
  EXPECT_EQ(serialize_record({"a", "192.0.2.1", "5"}).dump(), R"({"IP":"192.0.2.1","delay":"5","name":"a"})");
  // An empty list still gives the "list" member with an empty array, not an absent or null member.
  EXPECT_EQ(serialize_record_list({}).dump(), R"({"list":[]})");
  // The outer braces build the record list and the inner ones its vector. Record order is kept as
  // given, an empty delay stays "", and dump() escapes the embedded quote as \".
  EXPECT_EQ(serialize_record_list({{{"b", "x", ""}, {"a", "y\"", "1 ms"}}}).dump(),
            R"({"list":[{"IP":"x","delay":"","name":"b"},{"IP":"y\"","delay":"1 ms","name":"a"}]})");

  // Each field that appears in the output is set explicitly, so this case does not rest on
  // defaults. Both address lists keep their given order.
  DnsCheckResult result;
  result.all_system_ips_not_in_public = false;
  result.public_response = {asio::ip::make_address("192.0.2.1"), asio::ip::make_address("2001:db8::1")};
  // A v4-mapped IPv6 address stays an IPv6 entry and is written in the mixed "::ffff:a.b.c.d"
  // form, not turned into plain IPv4.
  result.system_response = {asio::ip::make_address("::ffff:192.0.2.1")};
  EXPECT_EQ(serialize_dns_check_result(result).dump(),
            R"({"all_system_ips_not_in_public":false,"public_response":["192.0.2.1","2001:db8::1"],)"
            R"("system_response":["::ffff:192.0.2.1"]})");
  // With no addresses on either side, all_system_ips_not_in_public is expected to be true, since
  // no system address is found among the public ones, and both arrays are written empty.
  EXPECT_EQ(serialize_dns_check_result({}).dump(),
            R"({"all_system_ips_not_in_public":true,"public_response":[],"system_response":[]})");
}

// Builds an IPv6 address from its 16 bytes in network order, with an optional scope id that
// defaults to 0.
asio::ip::address v6(std::array<unsigned char, 16> bytes, asio::ip::scope_id_type scope = 0) {
  return asio::ip::address_v6(bytes, scope);
}

// The IPv6 cases cover lower-case hex, dropped leading zeros (bytes 0x0e 0xf0 give "ef0", 0x10
// 0x00 give "1000"), the longest zero run and ties between runs. The fe80::a case carries scope id
// 3, and its expected text has no "%3" suffix, so the scope id is left out.
TEST(IpAddressText, WritesDottedDecimalAndRfc5952) {
  const struct {
    asio::ip::address address;
    const char* text;
  } cases[] = {
      {asio::ip::address_v4(0), "0.0.0.0"},
      {asio::ip::address_v4({192, 0, 2, 1}), "192.0.2.1"},
      {asio::ip::address_v4({10, 200, 0, 255}), "10.200.0.255"},
      {v6({}), "::"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {v6({32, 1, 13, 184, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}), "::ffff:192.0.2.1"},
      // IPv4-compatible and other zero-prefixed forms stay in groups.
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}), "::102:304"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 1, 2, 3, 4}), "::1:ffff:102:304"},
      // Two equally long zero runs: the first one shortens.
      {v6({0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1}), "1::1:0:0:1:1"},
      // The longer run wins even when it comes second.
      {v6({0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), "1:0:0:1::1"},
      // A single zero group is written "0", never "::".
      {v6({32, 1, 13, 184, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), "2001:db8:0:1:1:1:1:1"},
      {v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "fe80::"},
      {v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a}, 3), "fe80::a"},
      {v6({0xab, 0xcd, 0x0e, 0xf0, 0, 0x0a, 0xff, 0xff, 0x10, 0, 0, 0x01, 0x02, 0x30, 0xff, 0xff}),
       "abcd:ef0:a:ffff:1000:1:230:ffff"},
      {v6({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  // No message is attached here, so a failure is identified by the expected text that EXPECT_EQ
  // prints.
  for (const auto& c : cases) EXPECT_EQ(ip_address_text(c.address), c.text);
}

// describe_unexpected names a value by kind, with scalars in backticks and strings in double
// quotes; arrays and objects give only "sequence" and "map", without their contents. Floating
// point text always has a decimal point or an exponent: a whole value below 1e16 gets ".0" (1e15
// becomes "1000000000000000.0"), while 1e16 and above, and magnitudes below 1e-5, use a bare
// exponent (0.00001 stays fixed, 0.000001 becomes "1e-6"). Integers cover both the signed 64-bit
// minimum and the unsigned maximum.
TEST(DescribeUnexpected, NamesEachKindOfValue) {
  const struct {
    json value;
    const char* text;
  } cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-9223372036854775807LL - 1, "integer `-9223372036854775808`"},
      {std::numeric_limits<std::uint64_t>::max(), "integer `18446744073709551615`"},
      {1.5, "floating point `1.5`"},
      {3.0, "floating point `3.0`"},
      {-0.0, "floating point `-0.0`"},
      {0.0, "floating point `0.0`"},
      {0.1, "floating point `0.1`"},
      {123.456, "floating point `123.456`"},
      {1e300, "floating point `1e300`"},
      {1.5e-7, "floating point `1.5e-7`"},
      {-2.5e-300, "floating point `-2.5e-300`"},
      {0.00001, "floating point `0.00001`"},
      {0.000001, "floating point `1e-6`"},
      {0.00012, "floating point `0.00012`"},
      {1e15, "floating point `1000000000000000.0`"},
      {9999999999999998.0, "floating point `9999999999999998.0`"},
      {1e16, "floating point `1e16`"},
      {1.8446744073709552e19, "floating point `1.8446744073709552e19`"},
      {5e-324, "floating point `5e-324`"},
      {"x", R"(string "x")"},
      {"", R"(string "")"},
      {"a\"b\\c'd", R"(string "a\"b\\c'd")"},
      {std::string("\t\r\n\0", 4), R"(string "\t\r\n\0")"},
      {"\x01\x1f\x7f", R"(string "\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "string \"caf\xc3\xa9 \xe4\xb8\xad\""},
      // C1 control, no-break space, zero-width space, line separator, combining acute accent.
      {"\xc2\x85\xc2\xa0\xe2\x80\x8b\xe2\x80\xa8\xcc\x81", R"(string "\u{85}\u{a0}\u{200b}\u{2028}\u{301}")"},
      {"\xf0\x9f\x98\x80", "string \"\xf0\x9f\x98\x80\""},
      {json::array({1}), "sequence"},
      {json::object(), "map"},
  };
  // The dumped value is attached to each failure because cases such as the control-character
  // strings are hard to tell apart from the expected text alone.
  for (const auto& c : cases) EXPECT_EQ(describe_unexpected(c.value), c.text) << c.value.dump();
}

// cmd_params_from_json_value accepts an object with a string "path" member, where other members
// are ignored and the key is case-sensitive. It also accepts an array whose single element is the
// path. A two-element array fails on its length, while [5,"y"] fails on the type of its first
// element before any length check. Other top-level kinds fail with "expected struct CmdParams".
TEST(CmdParamsFromJsonValue, DecodesObjectAndArrayForms) {
  const struct {
    const char* value;
    const char* path_or_error;
    bool ok;
  } cases[] = {
      {R"({"path":"x","other":1})", "x", true},
      {R"({"path":""})", "", true},
      {R"(["x"])", "x", true},
      {R"(["x","y"])", "invalid length 2, expected fewer elements in array", false},
      {R"([5,"y"])", "invalid type: integer `5`, expected a string", false},
      {R"([])", "invalid length 0, expected struct CmdParams with 1 element", false},
      {R"({"path":5})", "invalid type: integer `5`, expected a string", false},
      {R"({"path":null})", "invalid type: null, expected a string", false},
      {R"({"path":["x"]})", "invalid type: sequence, expected a string", false},
      {R"({"Path":"x"})", "missing field `path`", false},
      {R"({})", "missing field `path`", false},
      {R"(null)", "invalid type: null, expected struct CmdParams", false},
      {R"(true)", "invalid type: boolean `true`, expected struct CmdParams", false},
      {R"(-3)", "invalid type: integer `-3`, expected struct CmdParams", false},
      {R"(2.5)", "invalid type: floating point `2.5`, expected struct CmdParams", false},
      {R"("a.json")", R"(invalid type: string "a.json", expected struct CmdParams)", false},
  };
  for (const auto& c : cases) {
    const auto result = cmd_params_from_json_value(json::parse(c.value));
    // ASSERT ends the test at the first mismatch in success, before value() or error() could be
    // read from the wrong side of the result.
    ASSERT_EQ(result.ok(), c.ok) << c.value;
    // On success the decoded path is compared; otherwise the full error text is.
    EXPECT_EQ(c.ok ? result.value().path : result.error(), c.path_or_error) << c.value;
  }
}

}  // namespace
}  // namespace quorvane
