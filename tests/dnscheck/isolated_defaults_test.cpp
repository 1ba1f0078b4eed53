// check_dns_pollution with the compiled-in defaults: the public preset, /etc/resolv.conf, /etc/hosts.
// Runs only inside a private network namespace (run_isolated.sh) where nothing can leave the machine.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdlib>
#include <string>

#include "dnscheck/dns_check.h"

namespace quorvane {
namespace {

// Loopback as the only interface: the mark of the namespace that run_isolated.sh makes.
bool only_loopback() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  bool only_lo = true;
  for (auto* i = interfaces; i->if_index != 0; ++i) only_lo = only_lo && std::string(i->if_name) == "lo";
  if_freenameindex(interfaces);
  return only_lo;
}

class CompiledInDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(only_loopback()) << "refusing to run outside a private network namespace";
    ASSERT_NE(std::getenv("QUORVANE_ISOLATED"), nullptr);
  }
};

TEST_F(CompiledInDefaults, LocalhostIsAnsweredOnBothSidesWithoutTheNetwork) {
  const auto result = check_dns_pollution("LocalHost");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result.value().public_response.size(), 1u);
  EXPECT_EQ(result.value().public_response[0].to_string(), "127.0.0.1");
  EXPECT_EQ(result.value().system_response, result.value().public_response);
  EXPECT_FALSE(result.value().all_system_ips_not_in_public);
}

TEST_F(CompiledInDefaults, HostsFileNameAndInvalidZone) {
  // The test copy of /etc/hosts lists intranet.example (run_isolated.sh).
  const auto listed = check_dns_pollution("intranet.example");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value().system_response.at(0).to_string(), "192.0.2.80");
  EXPECT_FALSE(listed.value().all_system_ips_not_in_public);
  EXPECT_EQ(check_dns_pollution("x.invalid").error(),
            "no record found for name: x.invalid type: AAAA class: IN");
}

TEST_F(CompiledInDefaults, WithoutNetworkThePresetIsUnreachable) {
  EXPECT_EQ(check_dns_pollution("www.example.com").error(),
            "io error: Network is unreachable (os error 101)");
  EXPECT_EQ(check_dns_pollution("bad label!").error(), "unrecognized char:  ");
}

}  // namespace
}  // namespace quorvane
