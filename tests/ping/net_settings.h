#pragma once
// What the network namespace a test runs in grants: ping sockets, echo replies.

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::ping::testing {

inline std::string read_setting(const char* path) {
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

// The system grants ping sockets to the groups in net.ipv4.ping_group_range (for ICMPv6 too).
inline bool ping_sockets_granted() {
  std::istringstream range(read_setting("/proc/sys/net/ipv4/ping_group_range"));
  long low = 0;
  long high = -1;
  range >> low >> high;
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  groups.push_back(getegid());
  for (const gid_t group : groups) {
    if (low <= static_cast<long>(group) && static_cast<long>(group) <= high) return true;
  }
  return false;
}

inline bool echo_replies_off() { return read_setting("/proc/sys/net/ipv4/icmp_echo_ignore_all") == "1"; }

}  // namespace quorvane::ping::testing
