// The resolver and the whole check against dnsmasq on loopback; dig, asking the same dnsmasq, is the
// yardstick for the answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "dnscheck/dns_check.h"
#include "dnscheck/name_parse.h"
#include "dnscheck/resolver.h"
#include "local_dnsmasq.h"
#include "test_files.h"

namespace quorvane::dnscheck {
namespace {

using testing::LocalDnsmasq;
using testing::TempFolder;

const char* kHosts =
    "192.0.2.1 multi.test\n"
    "192.0.2.2 multi.test\n"
    "2001:db8::3 multi.test\n"
    "2001:db8::4 six.test\n"
    "198.51.100.5 Mixed.Test\n"
    "192.0.2.6 xn--wgv71a119e.test\n";

// Runs `command` through the shell and returns everything it printed on stdout. If `popen` fails,
// the pipe is null, the loop never runs and the result is empty. The `pclose` deleter closes the
// pipe on every return path.
std::string run(const std::string& command) {
  std::string out;
  const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::array<char, 512> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

// dig's addresses for one type, in answer order, and its status.
std::vector<std::string> dig(std::uint16_t port, const std::string& name, const char* type,
                             std::string& status) {
  // `+noall +comments +answer` leaves only the header comments, which hold the status line, and
  // the answer section. `+noedns` keeps dig from adding an OPT record, as the resolver's own
  // queries do.
  const std::string out = run("dig @127.0.0.1 -p " + std::to_string(port) +
                              " +tries=1 +time=2 +noedns +noall " + "+comments +answer " + name + " " + type);
  std::vector<std::string> addresses;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    // The header line reads like ";; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 1". The
    // value is cut from just after "status: " (8 characters) up to the next comma. If no such line
    // appears, `status` keeps what the caller passed in.
    if (const auto at = line.find("status: "); at != std::string::npos) {
      status = line.substr(at + 8, line.find(',', at) - at - 8);
    }
    // This check comes after the status search because the status line itself starts with ';'.
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> fields;
    // Splits on spaces and tabs. A run of several separators gives `next == pos`, which adds no
    // empty field.
    for (std::size_t pos = 0; pos < line.size();) {
      const std::size_t next = line.find_first_of(" \t", pos);
      if (next != pos) fields.push_back(line.substr(pos, next - pos));
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    // An answer line is "name TTL class type data", so `fields[3]` is the type. CNAME lines on the
    // way to an address are dropped because their type differs from the one asked.
    if (fields.size() == 5 && fields[3] == type) addresses.push_back(fields[4]);
  }
  return addresses;
}

// `folder`, `hosts` and `server` are built in declaration order, so the folder exists before the
// hosts file is written into it, and the file exists before dnsmasq starts. Reordering the fields
// would break this. The two CNAMEs chain chain.test to alias.test to multi.test.
class DnsmasqPeer : public ::testing::Test {
 protected:
  DnsmasqPeer()
      : hosts(folder.write("hosts", kHosts)),
        server(hosts, folder.path("dnsmasq.pid"),
               {"--cname=alias.test,multi.test", "--cname=chain.test,alias.test"}) {}

  TempFolder folder;
  std::string hosts;
  LocalDnsmasq server;
};

TEST_F(DnsmasqPeer, LookupsEqualWhatDigGets) {
  const auto address = asio::ip::make_address("127.0.0.1");
  auto resolver = Resolver::build(trusted_preset({{address, server.port()}}), {}, {}).value();
  for (const char* domain :
       {"multi.test", "six.test", "alias.test", "chain.test", "MIXED.test", "mixed.test."}) {
    SCOPED_TRACE(domain);
    std::string status;
    auto expected = dig(server.port(), domain, "A", status);
    // six.test has no A record, so dig is asked again for AAAA, and `status` takes the second
    // answer's value. For multi.test the expected list holds only its two A addresses, so the
    // lookup must return the A addresses when a name has any.
    if (expected.empty()) expected = dig(server.port(), domain, "AAAA", status);
    ASSERT_EQ(status, "NOERROR");
    ASSERT_FALSE(expected.empty());
    const auto result = resolver->lookup(parse_name_relaxed(domain).value());
    ASSERT_FALSE(result.error) << resolve_error_text(*result.error);
    std::vector<std::string> got;
    for (const auto& a : result.addresses) got.push_back(a.to_string());
    // dnsmasq rotates the records of a name from one answer to the next, so the order may differ.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST_F(DnsmasqPeer, FailedAnswersAsDigSeesThem) {
  struct Case {
    const char* domain;
    const char* dig_type;
    const char* dig_status;
    const char* expected;
  };
  const Case cases[] = {
      {"Absent.test", "AAAA", "NXDOMAIN", "no record found for name: absent.test type: AAAA class: IN"},
      // Without upstream servers dnsmasq refuses names outside its own zone.
      {"outside.example", "A", "REFUSED", "proto error: response code REFUSED"},
  };
  // Every case goes to the fixture's dnsmasq, which has no upstream servers.
  auto resolver =
      Resolver::build(trusted_preset({{asio::ip::make_address("127.0.0.1"), server.port()}}), {}, {}).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    std::string status;
    // dig must return no address, and its status must be the one given in the case.
    EXPECT_TRUE(dig(server.port(), c.domain, c.dig_type, status).empty());
    EXPECT_EQ(status, c.dig_status);
    const auto result = resolver->lookup(parse_name_relaxed(c.domain).value());
    ASSERT_TRUE(result.error);
    // The expected text for Absent.test names the name in lower case and the AAAA type.
    EXPECT_EQ(resolve_error_text(*result.error), c.expected);
  }
}

TEST_F(DnsmasqPeer, MappedFullStopsEndLabels) {
  std::string status;
  const auto expected = dig(server.port(), "xn--wgv71a119e.test", "A", status);
  ASSERT_EQ(status, "NOERROR");
  auto resolver =
      Resolver::build(trusted_preset({{asio::ip::make_address("127.0.0.1"), server.port()}}), {}, {}).value();
  // Four spellings: the ideographic full stop, a fullwidth full stop with an upper-case TLD, a
  // halfwidth ideographic full stop, and the ASCII dot. Each must act as a label separator and
  // lead to the one A record that dig finds.
  for (const char* domain : {"日本語。test", "日本語．TEST", "日本語｡test", "日本語.test"}) {
    SCOPED_TRACE(domain);
    const auto result = resolver->lookup(parse_name_relaxed(domain).value());
    ASSERT_FALSE(result.error) << resolve_error_text(*result.error);
    ASSERT_EQ(result.addresses.size(), 1u);
    EXPECT_EQ(std::vector<std::string>{result.addresses[0].to_string()}, expected);
  }
}

TEST_F(DnsmasqPeer, CheckAgainstTwoInstances) {
  // The system side's server answers multi.test differently: no address in common.
  const std::string other_hosts =
      folder.write("other-hosts", "203.0.113.9 multi.test\n192.0.2.1 shared.test\n");
  LocalDnsmasq system_server(other_hosts, folder.path("other.pid"));
  const std::string public_hosts = folder.write("public-hosts", "192.0.2.1 shared.test\n");
  LocalDnsmasq public_server(public_hosts, folder.path("public.pid"));

  DnsCheckSettings settings;
  settings.public_config = trusted_preset({{asio::ip::make_address("127.0.0.1"), server.port()}});
  settings.system_source.resolv_conf_path = folder.write("resolv.conf", "nameserver 127.0.0.1\n");
  settings.system_port = system_server.port();
  // Points at a file the test never writes.
  settings.hosts_path = folder.path("no-hosts");

  const auto polluted = check_dns_pollution("multi.test", settings);
  ASSERT_TRUE(polluted.ok()) << polluted.error();
  EXPECT_TRUE(polluted.value().all_system_ips_not_in_public);
  EXPECT_EQ(polluted.value().public_response.size(), 2u);
  EXPECT_EQ(polluted.value().system_response.at(0).to_string(), "203.0.113.9");

  settings.public_config = trusted_preset({{asio::ip::make_address("127.0.0.1"), public_server.port()}});
  const auto clean = check_dns_pollution("shared.test", settings);
  ASSERT_TRUE(clean.ok()) << clean.error();
  EXPECT_FALSE(clean.value().all_system_ips_not_in_public);
}

}  // namespace
}  // namespace quorvane::dnscheck
