#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "dnscheck/system_resolver_config.h"
#include "platform/os_error.h"
#include "platform/system_dns.h"

namespace quorvane::dnscheck {
namespace {

class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    path_ = std::filesystem::temp_directory_path() /
            ("quorvane-resolv-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::ofstream(path_) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

TEST(ResolvConf, Keywords) {
  const TempFile file(
      "# generated\n"
      "; also a comment\n"
      "nameserver 192.0.2.53\n"
      "nameserver   2001:db8::53\n"
      "domain first.example\n"
      "domain corp.example\n"
      "search a.example b.example\n"
      "options ndots:2 rotate\n"
      "nameserver\n"
      "sortlist 10.0.0.0\n");
  const auto config = platform::read_system_dns_config({file.path()});
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config.value().name_servers, (std::vector<std::string>{"192.0.2.53", "2001:db8::53"}));
  EXPECT_EQ(config.value().local_domain, "corp.example");
  EXPECT_EQ(config.value().search_list, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_TRUE(config.value().round_robin);
}

TEST(ResolvConf, UnreadableFileIsAnError) {
  const auto config = platform::read_system_dns_config({"/nonexistent/resolv.conf"});
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(),
            "failed to read from /nonexistent/resolv.conf: IO error: " + platform::os_error_text(ENOENT));
}

TEST(SystemResolverSetup, EntriesDomainAndSearchList) {
  platform::SystemDnsConfig system;
  system.name_servers = {"192.0.2.53", "junk", "192.0.2.53"};
  system.search_list = {"Corp.Example"};
  const auto setup = system_resolver_setup(system, 5353, {});
  ASSERT_TRUE(setup.ok());
  const auto& servers = setup.value().config.name_servers;
  ASSERT_EQ(servers.size(), 4u);  // the same address twice gives two pairs
  for (std::size_t i = 0; i < servers.size(); ++i) {
    EXPECT_EQ(servers[i].address.to_string(), "192.0.2.53");
    EXPECT_EQ(servers[i].port, 5353);
    EXPECT_EQ(servers[i].transport, i % 2 == 0 ? Transport::udp : Transport::tcp);
    EXPECT_FALSE(servers[i].trust_negative_answers);
  }
  ASSERT_TRUE(setup.value().config.local_domain);
  EXPECT_EQ(setup.value().config.local_domain->text(), ".");  // none configured: the root
  EXPECT_EQ(setup.value().config.search_list.at(0).text(), "corp.example");
  EXPECT_FALSE(setup.value().options.round_robin);
}

TEST(SystemResolverSetup, NamesThatFailTheNameRule) {
  platform::SystemDnsConfig bad_search;
  bad_search.search_list = {"ok.example", "bad!.example"};
  EXPECT_EQ(system_resolver_setup(bad_search, 53, {}).error(), "proto error: Malformed label: bad!");
  platform::SystemDnsConfig bad_domain;
  bad_domain.local_domain = std::string(64, 'x');
  EXPECT_EQ(system_resolver_setup(bad_domain, 53, {}).error(),
            "proto error: Label exceeds maximum length 63: 64");
}

}  // namespace
}  // namespace quorvane::dnscheck
