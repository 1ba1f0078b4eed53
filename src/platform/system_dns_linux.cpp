#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/os_error.h"
#include "platform/system_dns.h"

namespace quorvane::platform {
namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

// resolv.conf(5): "nameserver ADDRESS", "domain NAME", "search NAME...", "options ... rotate ...";
// lines that start with "#" or ";" are comments; the last "domain" and the last "search" count.
Result<SystemDnsConfig> read_system_dns_config(const SystemDnsSource& source) {
  errno = 0;
  std::ifstream file(source.resolv_conf_path);
  if (!file) {
    return fail("failed to read from " + source.resolv_conf_path +
                ": IO error: " + os_error_text(errno ? errno : EIO));
  }
  SystemDnsConfig config;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto words = words_of(line);
    if (words.size() < 2) continue;
    if (words[0] == "nameserver") {
      config.name_servers.push_back(words[1]);
    } else if (words[0] == "domain") {
      config.local_domain = words[1];
    } else if (words[0] == "search") {
      config.search_list.assign(words.begin() + 1, words.end());
    } else if (words[0] == "options") {
      for (auto word = words.begin() + 1; word != words.end(); ++word) {
        if (*word == "rotate") config.round_robin = true;
      }
    }
  }
  if (file.bad()) {
    return fail("failed to read from " + source.resolv_conf_path +
                ": IO error: " + os_error_text(errno ? errno : EIO));
  }
  return config;
}

std::string system_hosts_path() { return "/etc/hosts"; }

}  // namespace quorvane::platform
