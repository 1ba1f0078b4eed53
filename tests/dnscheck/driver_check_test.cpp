// quorvane-driver answering "check_dns_pollution" with its flags pointing at dnsmasq on loopback.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "local_dnsmasq.h"
#include "test_files.h"

namespace quorvane::dnscheck {
namespace {

using testing::LocalDnsmasq;
using testing::TempFolder;

// `exit_code` stays -1 if `popen` fails or the child did not exit normally, for example when it
// was killed by a signal.
struct ProgramRun {
  std::string out;
  int exit_code = -1;
};

ProgramRun run(const std::string& command) {
  ProgramRun result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 1024> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) result.out += buffer.data();
  const int status = pclose(pipe);
  // `pclose` returns a wait status, not an exit code. `WIFEXITED` and `WEXITSTATUS` turn it into
  // the program's exit code.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(DriverCheck, RepliesAndTextsThroughTheDispatcher) {
  TempFolder folder;
  LocalDnsmasq public_server(folder.write("public-hosts", "192.0.2.1 same.test\n192.0.2.2 differs.test\n"),
                             folder.path("public.pid"));
  LocalDnsmasq system_server(folder.write("system-hosts", "192.0.2.1 same.test\n203.0.113.2 differs.test\n"),
                             folder.path("system.pid"));
  const std::string resolv = folder.write("resolv.conf", "nameserver 127.0.0.1\n");
  const std::string hosts = folder.write("hosts", "192.0.2.99 listed.example\n");
  // Each line is one command. A success reply carries the `callback` id and a failure carries the
  // `error` id: for example 6, 8 and 10 for the three bad `domain` arguments.
  const std::string posted = folder.write(
      "posted.txt",
      R"({"cmd":"check_dns_pollution","callback":1,"error":2,"domain":"same.test"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":3,"error":4,"domain":"Differs.Test"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":5,"error":6,"domain":null})" "\n"
      R"({"cmd":"check_dns_pollution","callback":7,"error":8})" "\n"
      R"({"cmd":"check_dns_pollution","callback":9,"error":10,"domain":5})" "\n"
      R"({"cmd":"check_dns_pollution","callback":11,"error":12,"domain":"absent.test"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":13,"error":14,"domain":" same.test"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":15,"error":16,"domain":"listed.example"})" "\n");
  // The driver reads the commands from stdin and exits once they run out. The public side is named
  // by `--public-ns`; the system side is resolv.conf's nameserver on `--system-port`.
  const ProgramRun result = run(std::string(QUORVANE_DRIVER) + " --public-ns 127.0.0.1:" +
                         std::to_string(public_server.port()) + " --resolv-conf " + resolv +
                         " --system-port " + std::to_string(system_server.port()) + " --hosts " + hosts + " < " +
                         posted);
  // Failed checks still end with exit code 0. Only malformed flags give a non-zero code, as
  // RefusesMalformedFlags shows.
  EXPECT_EQ(result.exit_code, 0);
  // The check runs on the dispatching thread, so the replies come in the order posted.
  EXPECT_EQ(result.out,
            R"({"id":1,"ok":true,"value":{"all_system_ips_not_in_public":false,"public_response":["192.0.2.1"],"system_response":["192.0.2.1"]}})" "\n"
            R"({"id":3,"ok":true,"value":{"all_system_ips_not_in_public":true,"public_response":["192.0.2.2"],"system_response":["203.0.113.2"]}})" "\n"
            R"({"id":6,"ok":false,"value":"invalid args `domain` for command `check_dns_pollution`: invalid type: null, expected a string"})" "\n"
            R"({"id":8,"ok":false,"value":"invalid args `domain` for command `check_dns_pollution`: command check_dns_pollution missing required key domain"})" "\n"
            R"({"id":10,"ok":false,"value":"invalid args `domain` for command `check_dns_pollution`: invalid type: integer `5`, expected a string"})" "\n"
            R"({"id":12,"ok":false,"value":"no record found for name: absent.test type: AAAA class: IN"})" "\n"
            R"({"id":14,"ok":false,"value":"unrecognized char:  "})" "\n"
            R"({"id":15,"ok":true,"value":{"all_system_ips_not_in_public":false,"public_response":["192.0.2.99"],"system_response":["192.0.2.99"]}})" "\n");
}

// Names that a user types and a name server gives out as the audit met them: a Japanese name with the
// ideographic full stop, a hosts name that DNS also knows under the local domain, a name that the peer
// refuses (dnsmasq without upstream refuses what lies outside its zone) and one too long for a query.
TEST(DriverCheck, MappedDotsHostsNamesRefusalsAndLongNames) {
  TempFolder folder;
  const std::string zone = "192.0.2.5 xn--wgv71a119e.test\n203.0.113.8 myhost.corp.test\n";
  LocalDnsmasq public_server(folder.write("public-hosts", zone), folder.path("public.pid"));
  LocalDnsmasq system_server(folder.write("system-hosts", zone), folder.path("system.pid"));
  // The `domain corp.test` line gives the system side a local domain. Under it, DNS knows myhost
  // as myhost.corp.test with 203.0.113.8.
  const std::string resolv = folder.write("resolv.conf", "nameserver 127.0.0.1\ndomain corp.test\n");
  const std::string hosts = folder.write("hosts", "10.9.9.8 myhost\n");
  const std::string label63(63, 'a');
  // 63·3 + 62 = 251 letters plus 3 dots make 254 characters. On the wire that is 4 length bytes +
  // 251 letters + 1 root byte = 256 octets, the number in the expected error.
  const std::string name254 = label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b');
  const std::string posted = folder.write(
      "posted.txt",
      R"({"cmd":"check_dns_pollution","callback":1,"error":2,"domain":"日本語。test"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":3,"error":4,"domain":"myhost"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":5,"error":6,"domain":"outside.example"})" "\n"
      R"({"cmd":"check_dns_pollution","callback":7,"error":8,"domain":")" + name254 + R"("})" "\n");
  const ProgramRun result = run(std::string(QUORVANE_DRIVER) + " --public-ns 127.0.0.1:" +
                                std::to_string(public_server.port()) + " --resolv-conf " + resolv +
                                " --system-port " + std::to_string(system_server.port()) + " --hosts " + hosts +
                                " < " + posted);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            R"({"id":1,"ok":true,"value":{"all_system_ips_not_in_public":false,"public_response":["192.0.2.5"],"system_response":["192.0.2.5"]}})" "\n"
            R"({"id":3,"ok":true,"value":{"all_system_ips_not_in_public":false,"public_response":["10.9.9.8"],"system_response":["10.9.9.8"]}})" "\n"
            R"({"id":6,"ok":false,"value":"proto error: response code REFUSED"})" "\n"
            R"({"id":8,"ok":false,"value":"name exceeds maximum length of 255 octets on the wire: 256"})" "\n");
}

TEST(DriverCheck, RefusesMalformedFlags) {
  // The cases are: an address without a port, a host that is not an IP address, a port above
  // 65535, and `--hosts` with no value. Each must end the driver with code 2 before it writes any
  // reply.
  for (const char* flags : {"--public-ns 127.0.0.1", "--public-ns nowhere:53", "--system-port 70000", "--hosts"}) {
    SCOPED_TRACE(flags);
    // Stdin is empty and stderr is discarded, so `out` holds only stdout.
    const ProgramRun result = run(std::string(QUORVANE_DRIVER) + " " + flags + " < /dev/null 2>/dev/null");
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace
}  // namespace quorvane::dnscheck
