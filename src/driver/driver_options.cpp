/*
 * Parses the driver's command line into a command environment. Every flag takes exactly one value,
 * and an unknown flag or a missing value fails the whole parse with a message naming the flag.
 * Repeated --public-ns flags accumulate, and the public config is rebuilt from all of them after
 * each one; any other repeated flag keeps its last value.
 */
#include "driver/driver_options.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/ip/address.hpp>

namespace quorvane::driver {
namespace {

Result<std::uint16_t> parse_port(std::string_view text, std::string_view flag) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects trailing text, zero and values above 65535: for "53x" from_chars stops at x, so end
  // falls short of the text's end, while "65536" parses but is out of range.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return fail(std::string(flag) + ": not a port: " + std::string(text));
  }
  return static_cast<std::uint16_t>(value);
}

// "192.0.2.1:53" or "[2001:db8::1]:53".
Result<std::pair<asio::ip::address, std::uint16_t>> parse_server(std::string_view text) {
  // The last colon separates the port, so brackets are stripped but not required: "::1:53" splits
  // into host "::1" and port 53.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail("--public-ns: expected IP:PORT, got " + std::string(text));
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  asio::error_code error;
  const auto address = asio::ip::make_address(std::string(host), error);
  if (error) return fail("--public-ns: not an IP address: " + std::string(host));
  auto port = parse_port(text.substr(colon + 1), "--public-ns");
  if (!port) return fail(port.error());
  return std::pair{address, port.value()};
}

}  // namespace

Result<DriverOptions> parse_driver_options(int argc, const char* const* argv) {
  DriverOptions options;
  std::vector<std::pair<asio::ip::address, std::uint16_t>> public_servers;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    const bool takes_value =
        flag == "--public-ns" || flag == "--resolv-conf" || flag == "--system-port" || flag == "--hosts";
    if (!takes_value) return fail("unknown option " + std::string(flag));
    if (i + 1 >= argc) return fail(std::string(flag) + " needs a value");
    const std::string_view value = argv[++i];
    auto& dns_check = options.environment.dns_check;
    if (flag == "--public-ns") {
      // Replaces the public preset: each server a UDP and a TCP entry, negative answers trusted.
      auto server = parse_server(value);
      if (!server) return fail(server.error());
      public_servers.push_back(server.value());
      // Rebuilt from every server seen so far, so after the last --public-ns flag the config holds
      // all of them in the order given.
      dns_check.public_config = dnscheck::trusted_preset(public_servers);
    } else if (flag == "--resolv-conf") {
      dns_check.system_source.resolv_conf_path = value;
    } else if (flag == "--system-port") {
      auto port = parse_port(value, flag);
      if (!port) return fail(port.error());
      dns_check.system_port = port.value();
    } else {
      dns_check.hosts_path = value;  // both resolvers
    }
  }
  return options;
}

}  // namespace quorvane::driver
