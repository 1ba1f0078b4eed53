/*
 * Prints to standard error, once per process and across threads, how to let latency probes run: a
 * setcap command naming the helper's path, shell-quoted where needed, or a sysctl opening ping
 * sockets to every group.
 */
#include "platform/icmp_privilege_hint.h"

#include <iostream>
#include <mutex>
#include <string>

namespace quorvane::platform {
namespace {

std::string shell_quoted(const std::string& text) {
  // Text made only of these characters passes bare, e.g. /usr/lib/helper.
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
      std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), e.g. it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void explain_missing_icmp_privilege_once(const std::filesystem::path& helper) {
  static std::once_flag told;
  std::call_once(told, [&helper] {
    std::cerr << "quorvane: this user may open neither ping sockets nor raw ICMP sockets, so every latency "
                 "probe fails.\nGrant its probe helper the capability once:\n  sudo setcap cap_net_raw+p "
              << shell_quoted(helper.string())
              << "\nor let every group open ping sockets (a file in /etc/sysctl.d/ keeps the setting):\n"
                 "  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n";
  });
}

}  // namespace quorvane::platform
