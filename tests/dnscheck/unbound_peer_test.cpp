// The whole check against a real unbound that refuses its clients, as Debian's does outside its
// access-control: REFUSED with the header alone. dnsmasq on loopback answers where an answer is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "check_text.h"
#include "dnscheck/dns_check.h"
#include "local_dnsmasq.h"
#include "local_unbound.h"
#include "test_files.h"

namespace quorvane::dnscheck {
namespace {

using testing::check_text;
using testing::LocalDnsmasq;
using testing::LocalUnbound;
using testing::TempFolder;

class RefusingUnbound : public ::testing::Test {
 protected:
  // unbound takes dnsmasq's port on another address, as one resolv.conf gives all its servers one port;
  // no other test uses that address, so the port is free there.
  RefusingUnbound()
      : dnsmasq(folder.write("hosts", "192.0.2.1 www.test\n"), folder.path("dnsmasq.pid")),
        unbound(folder.path("."), {"127.0.25.53", dnsmasq.port()}) {}

  // The public side asks dnsmasq, the system side whatever the resolv.conf names; the options are the
  // product's, with 5 s for a request.
  DnsCheckSettings settings(const std::string& resolv_conf) {
    DnsCheckSettings s;
    s.public_config = trusted_preset({{asio::ip::make_address("127.0.0.1"), dnsmasq.port()}});
    s.system_source.resolv_conf_path = folder.write("resolv.conf", resolv_conf);
    s.system_port = dnsmasq.port();
    s.hosts_path = folder.path("no-hosts");
    return s;
  }

  TempFolder folder;
  LocalDnsmasq dnsmasq;
  LocalUnbound unbound;
};

TEST_F(RefusingUnbound, IsReportedAtOnceOnEitherSide) {
  for (const bool on_the_public_side : {false, true}) {
    SCOPED_TRACE(on_the_public_side ? "the public server" : "the only system server");
    auto s = settings(on_the_public_side ? "nameserver 127.0.0.1\n" : "nameserver 127.0.25.53\n");
    if (on_the_public_side)
      s.public_config = trusted_preset({{asio::ip::make_address("127.0.25.53"), dnsmasq.port()}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check_text(check_dns_pollution("www.test", s)), "error: proto error: response code REFUSED");
    // Not waited on: one request to one server alone may take 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST_F(RefusingUnbound, TheNextSystemServerAnswers) {
  EXPECT_EQ(
      check_text(check_dns_pollution("www.test", settings("nameserver 127.0.25.53\nnameserver 127.0.0.1\n"))),
      "false | 192.0.2.1 | 192.0.2.1");
}

}  // namespace
}  // namespace quorvane::dnscheck
