#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/system_dns.h"

namespace quorvane::platform {
namespace {

// The C library's name server when the file names none that it can use.
constexpr const char* kLocalNameServer = "127.0.0.1";

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// A "nameserver" address: IPv4 as a dotted quad, or IPv6 with an optional "%scope", which the C library
// sets aside before it parses the address.
bool is_address_text(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
         inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), &v6) == 1;
}

// The whole file; a missing one reads as empty.
Result<std::string> read_whole_file(const std::string& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    std::error_code ignored;
    if (std::filesystem::status(path, ignored).type() == std::filesystem::file_type::not_found)
      return std::string();
    return fail(file.error());
  }
  std::string content;
  std::array<char, 4096> buffer{};
  for (;;) {
    auto got = file.value().read(buffer);
    if (!got) return fail(got.error());
    if (got.value() == 0) return content;
    content.append(buffer.data(), got.value());
  }
}

}  // namespace

// resolv.conf(5): "nameserver ADDRESS", "domain NAME", "search NAME...", "options ... rotate ...";
// lines that start with "#" or ";" are comments. "domain" and "search" exclude each other, so the last
// of them counts. Without a name server line that gives an address, or without the file, the local
// machine's name server is asked.
Result<SystemDnsConfig> read_system_dns_config(const SystemDnsSource& source) {
  auto content = read_whole_file(source.resolv_conf_path);
  if (!content)
    return fail("failed to read from " + source.resolv_conf_path + ": IO error: " + content.error());
  SystemDnsConfig config;
  std::istringstream lines(content.value());
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto words = words_of(line);
    if (words.size() < 2) continue;
    if (words[0] == "nameserver") {
      if (is_address_text(words[1])) config.name_servers.push_back(words[1]);
    } else if (words[0] == "domain") {
      config.local_domain = words[1];
      config.search_list.clear();
    } else if (words[0] == "search") {
      config.search_list.assign(words.begin() + 1, words.end());
      config.local_domain.clear();
    } else if (words[0] == "options") {
      for (auto word = words.begin() + 1; word != words.end(); ++word) {
        if (*word == "rotate") config.round_robin = true;
      }
    }
  }
  if (config.name_servers.empty()) config.name_servers.emplace_back(kLocalNameServer);
  return config;
}

std::string system_hosts_path() { return "/etc/hosts"; }

}  // namespace quorvane::platform
