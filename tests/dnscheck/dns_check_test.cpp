// check_dns_pollution against fake public and system name servers on loopback.
#include "dnscheck/dns_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "check_text.h"
#include "fake_name_server.h"
#include "platform/os_error.h"
#include "test_files.h"

namespace quorvane {
namespace {

using dnscheck::testing::FakeNameServer;
using dnscheck::testing::FakeQuery;
using dnscheck::testing::FakeReply;
using dnscheck::testing::TempFolder;

// asio::ip::make_address throws on text that is not an address.
asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

TEST(FlagRule, TrueUnlessASystemAddressIsAlsoPublic) {
  using List = std::vector<asio::ip::address>;
  struct Case {
    const char* what;
    List system;
    List public_answer;
    bool expected;
  };
  const Case cases[] = {
      {"shared address", {ip("192.0.2.1"), ip("192.0.2.2")}, {ip("192.0.2.9"), ip("192.0.2.2")}, false},
      {"nothing shared", {ip("192.0.2.1")}, {ip("192.0.2.9")}, true},
      {"system empty", {}, {ip("192.0.2.9")}, true},
      {"public empty", {ip("192.0.2.1")}, {}, true},
      {"both empty", {}, {}, true},
      {"mapped form is another address", {ip("::ffff:192.0.2.1")}, {ip("192.0.2.1")}, true},
      {"IPv6 equal", {ip("2001:db8::1")}, {ip("2001:db8:0::1")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dnscheck::all_system_ips_not_in_public(c.system, c.public_answer), c.expected);
  }
}

// Owns a TempFolder where each test writes its resolv.conf and hosts files.
class PollutionCheck : public ::testing::Test {
 protected:
  // The public side: a fake with negative answers trusted; the system side: another fake, read from a
  // resolv.conf of the test's own.
  dnscheck::DnsCheckSettings settings(const FakeNameServer& public_server,
                                      const FakeNameServer& system_server,
                                      const std::string& resolv_extra = "", const std::string& hosts = "") {
    dnscheck::DnsCheckSettings s;
    // The public side is given the fake's UDP and TCP endpoints.
    s.public_config.name_servers = {public_server.udp(true), public_server.tcp(true)};
    const auto system_udp = system_server.udp(false);
    // The nameserver line carries only the address, so the fake's port goes separately in
    // system_port.
    s.system_source.resolv_conf_path =
        folder.write("resolv.conf", "nameserver " + system_udp.address.to_string() + "\n" + resolv_extra);
    s.system_port = system_udp.port;
    s.hosts_path = folder.write("hosts", hosts);
    // 150 ms per request keeps the failing cases short.
    s.options.request_timeout = std::chrono::milliseconds(150);
    return s;
  }

  static std::string text(const Result<DnsCheckResult>& result) {
    return dnscheck::testing::check_text(result);
  }

  TempFolder folder;
};

// Answers type 1 (A) queries with one record and any other type with an empty success, rcode 0.
FakeReply a_record(const FakeQuery& q, const char* address) {
  return q.type == 1 ? FakeReply::records({{q.name, 1, address}}) : FakeReply::code(0);
}

TEST_F(PollutionCheck, BothAnswersAndTheFlag) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) {
    return q.name == "same.example" ? a_record(q, "192.0.2.1") : a_record(q, "192.0.2.100");
  });
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) {
    if (q.name == "same.example")
      return FakeReply::records({{q.name, 1, "198.51.100.7"}, {q.name, 1, "192.0.2.1"}});
    if (q.name == "empty.example") return FakeReply::records({{q.name, 16, "txt"}});
    return a_record(q, "198.51.100.8");
  });
  const auto s = settings(public_server, system_server);
  EXPECT_EQ(text(check_dns_pollution("same.example", s)), "false | 192.0.2.1 | 198.51.100.7 192.0.2.1");
  EXPECT_EQ(text(check_dns_pollution("Polluted.Example", s)), "true | 192.0.2.100 | 198.51.100.8");
  EXPECT_EQ(text(check_dns_pollution("empty.example", s)), "true | 192.0.2.100 |");
}

// "a b" is refused before any query. For nx.example, the public side's rcode 3 (NXDOMAIN) ends the
// check before the system side is asked, and the error shows the name lowercased. For
// sysfail.example, the public side is asked once and the system side answers rcode 2.
TEST_F(PollutionCheck, FailureTable) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) {
    return q.name == "nx.example" ? FakeReply::code(3) : a_record(q, "192.0.2.1");
  });
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) {
    return q.name == "sysfail.example" ? FakeReply::code(2) : a_record(q, "192.0.2.1");
  });
  const auto s = settings(public_server, system_server);
  struct Case {
    const char* domain;
    const char* expected;
    int public_queries;
    int system_queries;
  };
  const Case cases[] = {
      {"a b", "error: unrecognized char:  ", 0, 0},
      {"nx.EXAMPLE", "error: no record found for name: nx.example type: AAAA class: IN", 4, 0},
      // Two candidates ("sysfail.example", then with the root appended), A and AAAA, UDP and TCP.
      {"sysfail.example", "error: no record found for name: sysfail.example. type: AAAA class: IN", 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    const int public_before = public_server.queries();
    const int system_before = system_server.queries();
    EXPECT_EQ(text(check_dns_pollution(c.domain, s)), c.expected);
    EXPECT_EQ(public_server.queries() - public_before, c.public_queries);
    EXPECT_EQ(system_server.queries() - system_before, c.system_queries);
  }
}

// name253 has 3 × 63 + 61 letters and 3 dots, 253 characters. On the wire a length byte before
// each label plus the root byte adds 2, giving 255. A trailing dot adds nothing; one more letter
// gives 256, which is refused before any query.
TEST_F(PollutionCheck, OverLongNamesAreRefusedBeforeAnyQuery) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  const auto s = settings(public_server, system_server);
  const std::string label63(63, 'a');
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string domain;
    std::string expected;
    int public_queries;
  };
  const Case cases[] = {
      {name253, "false | 192.0.2.1 | 192.0.2.1", 1},  // 255 octets: the longest name a query can carry
      {name253 + ".", "false | 192.0.2.1 | 192.0.2.1", 1},
      {name253 + "b", "error: name exceeds maximum length of 255 octets on the wire: 256", 0},
      {name253 + "bb", "error: name exceeds maximum length of 255 octets on the wire: 257", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain.size());
    const int public_before = public_server.queries();
    const int system_before = system_server.queries();
    EXPECT_EQ(text(check_dns_pollution(c.domain, s)), c.expected);
    EXPECT_EQ(public_server.queries() - public_before, c.public_queries);
    // The system side is expected to see the same number of queries as the public side.
    EXPECT_EQ(system_server.queries() - system_before, c.public_queries);
  }
  ASSERT_FALSE(public_server.log().empty());
  // The first query logged carries the name as given.
  EXPECT_EQ(public_server.log()[0].name, name253);
}

TEST_F(PollutionCheck, RefusingSystemServerBesideAnAnsweringOneAndAlone) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  // Both system servers listen on one port, as resolv.conf gives one port to all; no other test uses
  // these two addresses, so the port that the first got is free on the second.
  FakeNameServer refusing("127.0.19.3", [](const FakeQuery&) { return FakeReply::code(5); });
  // This server listens on the refusing server's UDP port, at the second address.
  FakeNameServer answering("127.0.19.4", refusing.udp(false).port,
                           [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  auto s = settings(public_server, refusing, "nameserver 127.0.19.4\n");
  // Both are asked at once, so whether the refusal arrives before the answer is left open; the
  // resolver's tests ask one at a time.
  EXPECT_EQ(text(check_dns_pollution("www.example", s)), "false | 192.0.2.1 | 192.0.2.1");
  // With the refusing server alone, the check fails with REFUSED (rcode 5).
  s = settings(public_server, refusing);
  EXPECT_EQ(text(check_dns_pollution("www.example", s)), "error: proto error: response code REFUSED");
}

// Problems in the system configuration are reported even for the invalid name "a b", and no query
// is sent.
TEST_F(PollutionCheck, SystemConfigurationErrorsComeBeforeTheName) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  auto s = settings(public_server, public_server);
  // A file that is there but cannot be read; one that is missing is no error.
  s.system_source.resolv_conf_path = folder.path("folder.conf");
  // Reading a directory fails with EISDIR, whose text comes from platform::os_error_text.
  std::filesystem::create_directory(s.system_source.resolv_conf_path);
  EXPECT_EQ(text(check_dns_pollution("a b", s)), "error: failed to read from " +
                                                     s.system_source.resolv_conf_path +
                                                     ": IO error: " + platform::os_error_text(EISDIR));
  // "bad!" is not a valid label, so the search line makes the configuration fail.
  s.system_source.resolv_conf_path = folder.write("bad.conf", "search good.example bad!.example\n");
  EXPECT_EQ(text(check_dns_pollution("a b", s)), "error: proto error: Malformed label: bad!");
  EXPECT_EQ(public_server.queries(), 0);
}

TEST_F(PollutionCheck, WithoutAUsableNameServerLineTheLocalMachineIsAsked) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  // The local machine's name server, on a port of the test's own.
  FakeNameServer local("127.0.0.1", [](const FakeQuery& q) { return a_record(q, "192.0.2.7"); });
  auto s = settings(public_server, local);
  const char* const contents[] = {"", "# none\n; none\noptions rotate\n", "nameserver 127.0.0.3#main\n",
                                  nullptr};
  for (const char* content : contents) {
    SCOPED_TRACE(content ? content : "no file");
    s.system_source.resolv_conf_path =
        content ? folder.write("resolv.conf", content) : folder.path("absent.conf");
    EXPECT_EQ(text(check_dns_pollution("www.example", s)), "true | 192.0.2.1 | 192.0.2.7");
  }
  EXPECT_EQ(local.udp_queries(), 4);
}

// Hosts entries answer both sides, matched without regard to case (LOCALHOST) and for IPv6 too.
// web.invalid is not listed, yet it fails without any query, as the final sum of zero shows.
TEST_F(PollutionCheck, HostsFileAnswersBothSidesWithoutQueries) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "203.0.113.1"); });
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) { return a_record(q, "203.0.113.2"); });
  const auto s = settings(public_server, system_server, "",
                          "192.0.2.80 intranet.example\n127.0.0.1 localhost\n10.9.9.8 myhost\n"
                          "::1 localhost ip6-localhost ip6-loopback\n");
  EXPECT_EQ(text(check_dns_pollution("intranet.example", s)), "false | 192.0.2.80 | 192.0.2.80");
  EXPECT_EQ(text(check_dns_pollution("LOCALHOST", s)), "false | 127.0.0.1 | 127.0.0.1");
  // One label: listed as typed, it is answered before any domain (here the root) is appended.
  EXPECT_EQ(text(check_dns_pollution("myhost", s)), "false | 10.9.9.8 | 10.9.9.8");
  EXPECT_EQ(text(check_dns_pollution("ip6-localhost", s)), "false | ::1 | ::1");
  EXPECT_EQ(text(check_dns_pollution("web.invalid", s)),
            "error: no record found for name: web.invalid type: AAAA class: IN");
  EXPECT_EQ(public_server.queries() + system_server.queries(), 0);
}

// A name listed in hosts is answered as typed, case aside (MyHost), before any domain or search
// suffix is tried. v6host has only an IPv6 entry.
TEST_F(PollutionCheck, HostsNameAsTypedComesBeforeTheLocalDomainAndSearchList) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "203.0.113.1"); });
  // DNS knows the name under every local domain, with another address.
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) { return a_record(q, "203.0.113.2"); });
  const std::string hosts = "10.9.9.8 myhost\n::1 v6host\n";
  struct Case {
    const char* resolv_extra;
    const char* domain;
    const char* expected;
  };
  const Case cases[] = {
      {"domain corp.lab\n", "myhost", "false | 10.9.9.8 | 10.9.9.8"},
      {"search corp.lab other.lab\n", "myhost", "false | 10.9.9.8 | 10.9.9.8"},
      {"domain corp.lab\nsearch other.lab\n", "MyHost", "false | 10.9.9.8 | 10.9.9.8"},
      {"domain corp.lab\n", "v6host", "false | ::1 | ::1"},  // listed for IPv6 only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolv_extra);
    EXPECT_EQ(
        text(check_dns_pollution(c.domain, settings(public_server, system_server, c.resolv_extra, hosts))),
        c.expected);
  }
  EXPECT_EQ(public_server.queries() + system_server.queries(), 0);
  // A name the table does not list still goes through the local domain.
  EXPECT_EQ(
      text(check_dns_pollution("other", settings(public_server, system_server, "domain corp.lab\n", hosts))),
      "true | 203.0.113.1 | 203.0.113.2");
  ASSERT_FALSE(system_server.log().empty());
  // The first system query for "other" already carries the local domain corp.lab.
  EXPECT_EQ(system_server.log()[0].name, "other.corp.lab");
}

// The public side asks only "intra", once. The system side tries "intra", then
// "intra.search.example", which answers.
TEST_F(PollutionCheck, OneLabelDomainUsesLocalDomainAndSearchListOnTheSystemSide) {
  FakeNameServer public_server("127.0.0.2", [](const FakeQuery& q) { return a_record(q, "192.0.2.1"); });
  FakeNameServer system_server("127.0.0.3", [](const FakeQuery& q) {
    return q.name == "intra.search.example" ? a_record(q, "10.1.2.3") : FakeReply::code(3);
  });
  const auto s = settings(public_server, system_server, "domain corp.example\nsearch search.example\n");
  EXPECT_EQ(text(check_dns_pollution("intra", s)), "true | 192.0.2.1 | 10.1.2.3");
  ASSERT_EQ(public_server.log().size(), 1u);
  EXPECT_EQ(public_server.log()[0].name, "intra");
  std::vector<std::string> system_names;
  for (const auto& q : system_server.log()) {
    // Keeping only A queries over UDP leaves out the AAAA and TCP queries, so the list shows just
    // the candidate names in order.
    if (q.type == 1 && q.transport == dnscheck::Transport::udp) system_names.push_back(q.name);
  }
  // The search line, being the last, replaces the domain, and the root stands as the local domain.
  EXPECT_EQ(system_names, (std::vector<std::string>{"intra", "intra.search.example"}));
}

}  // namespace
}  // namespace quorvane
