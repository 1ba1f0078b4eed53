// check_dns_pollution with the compiled-in defaults: the public preset, /etc/resolv.conf, /etc/hosts.
// Runs only inside a private network namespace (run_isolated.sh) where nothing can leave the machine.
#include <gtest/gtest.h>

#include "dnscheck/dns_check.h"
#include "private_network.h"

namespace quorvane {
namespace {

class CompiledInDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dnscheck::testing::in_private_network())
        << "refusing to run outside a private network namespace";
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
