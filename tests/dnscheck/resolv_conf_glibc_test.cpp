// The system side read from resolv.conf files that name no usable name server, or both a local domain
// and a search list, held against the C library's getaddrinfo given the same file. dnsmasq answers on
// port 53 of 127.0.0.1, so this runs only inside a private network namespace (run_isolated.sh).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dnscheck/dns_check.h"
#include "dnscheck/name_parse.h"
#include "dnscheck/resolver.h"
#include "local_dnsmasq.h"
#include "private_network.h"
#include "test_files.h"

namespace quorvane::dnscheck {
namespace {

using testing::ListenOn;
using testing::LocalDnsmasq;
using testing::TempFolder;

const char* kZone =
    "192.0.2.10 host.test\n"
    "192.0.2.11 myhost.corp.test\n"
    "192.0.2.12 myhost.lab.test\n"
    "192.0.2.13 onlylab.lab.test\n";
const char* kHosts = "127.0.0.1 localhost\n";

std::string joined(std::vector<std::string> addresses) {
  std::sort(addresses.begin(), addresses.end());  // dnsmasq rotates its answers
  std::string out;
  for (const auto& address : addresses) out += (out.empty() ? "" : " ") + address;
  return out;
}

// The child's view of the system: a private /etc with only the name service switch, the hosts file and
// the case's resolv.conf, if it has one. Nothing of the machine's /etc changes.
bool private_etc(const std::optional<std::string>& resolv_conf) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "/etc", "tmpfs", 0, "mode=0755") != 0) {
    return false;
  }
  std::ofstream("/etc/nsswitch.conf") << "hosts: files dns\n";
  std::ofstream("/etc/hosts") << kHosts;
  if (resolv_conf) std::ofstream("/etc/resolv.conf") << *resolv_conf;
  return true;
}

// getaddrinfo's IPv4 addresses for `name` in a child process that sees `resolv_conf` (nullopt: no file)
// as /etc/resolv.conf; "failed" when it finds none.
std::string glibc_answer(const std::optional<std::string>& resolv_conf, const std::string& name) {
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string answer = "no private /etc";
    if (private_etc(resolv_conf)) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      answer = "failed";
      if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
        std::vector<std::string> addresses;
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
          std::array<char, INET_ADDRSTRLEN> text{};
          const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
          addresses.emplace_back(::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size()));
        }
        ::freeaddrinfo(found);
        answer = joined(addresses);
      }
    }
    const bool written =
        ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string answer;
  std::array<char, 256> buffer{};
  for (ssize_t got; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;)
    answer.append(buffer.data(), got);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return child > 0 ? answer : "no child";
}

struct OurAnswer {
  std::string addresses;  // as glibc_answer gives them
  std::string error;
};

// The system side of a check, with the compiled-in port 53, reading `resolv_conf` (nullopt: no file).
OurAnswer our_answer(const TempFolder& folder, const std::optional<std::string>& resolv_conf,
                     const std::string& name) {
  DnsCheckSettings settings;
  settings.system_source.resolv_conf_path =
      resolv_conf ? folder.write("resolv.conf", *resolv_conf) : folder.path("absent.conf");
  settings.hosts_path = folder.write("hosts", kHosts);
  auto resolver = build_system_resolver(settings);
  if (!resolver) return {"failed", resolver.error()};
  const auto result = resolver.value()->lookup(parse_name_relaxed(name).value());
  if (result.error) return {"failed", resolve_error_text(*result.error)};
  std::vector<std::string> addresses;
  for (const auto& address : result.addresses) addresses.push_back(address.to_string());
  return {joined(addresses), ""};
}

TEST(ResolvConfAgainstTheCLibrary, DefaultServerAndTheLastOfDomainAndSearch) {
  ASSERT_TRUE(testing::in_private_network()) << "refusing to run outside a private network namespace";
  TempFolder folder;
  LocalDnsmasq local(folder.write("zone", kZone), folder.path("dnsmasq.pid"), {}, ListenOn{"127.0.0.1", 53});

  struct Case {
    const char* what;
    std::optional<std::string> resolv_conf;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"empty", "", "host.test", "192.0.2.10"},
      {"comments and options only", "# generated\n; nothing here\noptions ndots:1 rotate\n", "host.test",
       "192.0.2.10"},
      {"no name server line the C library reads", "nameserver 127.0.0.3#main\n", "host.test", "192.0.2.10"},
      {"no file", std::nullopt, "host.test", "192.0.2.10"},
      {"domain, then search", "nameserver 127.0.0.1\ndomain corp.test\nsearch lab.test\n", "myhost",
       "192.0.2.12"},
      {"search, then domain", "nameserver 127.0.0.1\nsearch lab.test\ndomain corp.test\n", "myhost",
       "192.0.2.11"},
      {"search, then domain: no search list is left",
       "nameserver 127.0.0.1\nsearch lab.test\ndomain corp.test\n", "onlylab", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string glibc = glibc_answer(c.resolv_conf, c.name);
    EXPECT_EQ(glibc, c.expected);
    const OurAnswer ours = our_answer(folder, c.resolv_conf, c.name);
    EXPECT_EQ(ours.addresses, glibc) << ours.error;
  }
}

}  // namespace
}  // namespace quorvane::dnscheck
