// Any resolv.conf: no crash, no leak; the file always reads; there is always a name server, each one an
// address; every domain and search entry is one word, and a domain and a search list are never both
// kept; the resolver set-up takes each server as a UDP and a TCP entry, keeps the search list whole and
// always has a local domain, or it fails with a name error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dnscheck/system_resolver_config.h"
#include "sandbox_folder.h"

namespace {

bool is_word(const std::string& text) {
  return !text.empty() && text.find_first_of(" \t\n\r\v\f") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  static const fuzzing::SandboxFolder sandbox;
  const auto path = sandbox.write("resolv.conf", {reinterpret_cast<const char*>(data), size});
  const auto config = platform::read_system_dns_config({path.string()});
  if (!config) std::abort();
  const platform::SystemDnsConfig& system = config.value();
  if (system.name_servers.empty()) std::abort();
  for (const auto& server : system.name_servers) {
    if (!is_word(server)) std::abort();
  }
  for (const auto& domain : system.search_list) {
    if (!is_word(domain)) std::abort();
  }
  if (!system.local_domain.empty() && (!is_word(system.local_domain) || !system.search_list.empty()))
    std::abort();

  const auto setup = dnscheck::system_resolver_setup(system, 53, {});
  if (!setup) {
    if (!setup.error().starts_with("proto error: ")) std::abort();
    return 0;
  }
  const auto& resolver = setup.value().config;
  if (resolver.name_servers.size() != 2 * system.name_servers.size()) std::abort();
  for (std::size_t i = 0; i < resolver.name_servers.size(); i += 2) {
    if (resolver.name_servers[i].transport != dnscheck::Transport::udp ||
        resolver.name_servers[i + 1].transport != dnscheck::Transport::tcp ||
        resolver.name_servers[i].address != resolver.name_servers[i + 1].address)
      std::abort();
  }
  if (resolver.search_list.size() != system.search_list.size() || !resolver.local_domain) std::abort();
  if (setup.value().options.round_robin != system.round_robin) std::abort();
  return 0;
}
