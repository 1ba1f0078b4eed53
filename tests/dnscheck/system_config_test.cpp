/*
 * Checks two steps of system DNS setup: platform::read_system_dns_config, which parses a
 * resolv.conf-style file into a SystemDnsConfig, and system_resolver_setup, which turns such a
 * config into resolver entries and options. Parser tests write their text through TempFile, which
 * lives for one scope and deletes its file on destruction, then read it back by path. Setup tests
 * fill SystemDnsConfig directly. Expected values cover comments, ignored keywords, defaults, the
 * later of domain and search winning, and the error texts for an unreadable file and for malformed
 * names.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "dnscheck/system_resolver_config.h"
#include "platform/os_error.h"
#include "platform/system_dns.h"

namespace quorvane::dnscheck {
namespace {

// Owns one uniquely named file in the system temp folder for the lifetime of the object.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    // The process id keeps names apart across test processes running at once, and the shared
    // counter keeps them apart within one, so two TempFiles in a run do not share a path.
    path_ = std::filesystem::temp_directory_path() /
            ("quorvane-resolv-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any reader opens it.
    std::ofstream(path_) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Lines starting with # or ; are comments, and a bare nameserver line and sortlist add nothing.
// Rotate in options sets round_robin, and an address is taken however many spaces follow the
// keyword.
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
  EXPECT_EQ(config.value().local_domain, "");  // the search line came after it
  EXPECT_EQ(config.value().search_list, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_TRUE(config.value().round_robin);
}

TEST(ResolvConf, DefaultsAndTheLastOfDomainAndSearch) {
  using Words = std::vector<std::string>;
  // One row of the table: the file text and the three fields expected from reading it.
  struct Case {
    const char* what;
    const char* content;  // nullptr: no file
    Words name_servers;
    std::string local_domain;
    Words search_list;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", "", {"127.0.0.1"}, "", {}},
      {"comments and options only", "# none\n; none\noptions ndots:1 rotate\n", {"127.0.0.1"}, "", {}},
      {"no line gives an address", "nameserver 127.0.0.3#main\nnameserver\n", {"127.0.0.1"}, "", {}},
      {"no file", nullptr, {"127.0.0.1"}, "", {}},
      {"one line gives an address", "nameserver junk\nnameserver fe80::1%lo\n", {"fe80::1%lo"}, "", {}},
      {"search last", "domain c.test\nsearch lab.test b.test\n", {"127.0.0.1"}, "", {"lab.test", "b.test"}},
      {"domain last", "search lab.test\ndomain corp.test\n", {"127.0.0.1"}, "corp.test", {}},
      {"an empty domain line is none", "search lab.test\ndomain\n", {"127.0.0.1"}, "", {"lab.test"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A file is made even for the no-file case so that its unique name can be reused with a
    // suffix.
    const TempFile file(c.content ? c.content : "");
    // The suffixed path never exists, and the expected result for it is the same default as for an
    // empty file rather than an error.
    const std::string path = c.content ? file.path() : file.path() + ".absent";
    const auto config = platform::read_system_dns_config({path});
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config.value().name_servers, c.name_servers);
    EXPECT_EQ(config.value().local_domain, c.local_domain);
    EXPECT_EQ(config.value().search_list, c.search_list);
  }
}

// Unlike a missing file, a path that exists but cannot be read, here a directory, fails, and the
// message ends with the system text for EISDIR.
TEST(ResolvConf, AFileThatCannotBeReadIsAnError) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  const auto config = platform::read_system_dns_config({folder});
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(),
            "failed to read from " + folder + ": IO error: " + platform::os_error_text(EISDIR));
}

// Unparsable entries such as junk are dropped while repeats are kept. Each address becomes a UDP
// entry followed by a TCP entry on the given port, so two valid addresses give the four servers
// checked below. Search names are lowercased, and round_robin stays off because the config does
// not set it.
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

// A single malformed search name fails the whole setup, and the error names the offending label. A
// 64-character domain fails the 63-byte label limit, with its length in the text.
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
