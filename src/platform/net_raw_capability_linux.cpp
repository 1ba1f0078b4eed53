#include "platform/net_raw_capability.h"

#include <sys/capability.h>
#include <sys/prctl.h>

#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/running_executable.h"

namespace quorvane::platform {
namespace {

// The calling thread's capability sets, freed with it.
class CapabilityState {
 public:
  CapabilityState() : caps_(cap_get_proc()) {}
  ~CapabilityState() {
    if (caps_ != nullptr) cap_free(caps_);
  }
  CapabilityState(const CapabilityState&) = delete;
  CapabilityState& operator=(const CapabilityState&) = delete;

  bool has(cap_flag_t set) const {
    cap_flag_value_t value = CAP_CLEAR;
    return caps_ != nullptr && cap_get_flag(caps_, CAP_NET_RAW, set, &value) == 0 && value == CAP_SET;
  }

  // Sets or clears CAP_NET_RAW in each of `sets` and applies the result to the calling thread.
  bool apply(std::initializer_list<cap_flag_t> sets, cap_flag_value_t value) {
    if (caps_ == nullptr) return false;
    const cap_value_t net_raw[] = {CAP_NET_RAW};
    for (const cap_flag_t set : sets) {
      if (cap_set_flag(caps_, set, 1, net_raw, value) != 0) return false;
    }
    return cap_set_proc(caps_) == 0;
  }

 private:
  cap_t caps_;
};

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void keep_net_raw_permitted_only() {
  CapabilityState state;
  if (state.has(CAP_EFFECTIVE) || state.has(CAP_INHERITABLE)) {
    (void)state.apply({CAP_EFFECTIVE, CAP_INHERITABLE}, CAP_CLEAR);
  }
  // The ambient set would hand the capability to every program this one starts.
  (void)prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
}

NetRawScope::NetRawScope() {
  CapabilityState state;
  raised_ = !state.has(CAP_EFFECTIVE) && state.has(CAP_PERMITTED) && state.apply({CAP_EFFECTIVE}, CAP_SET);
}

NetRawScope::~NetRawScope() {
  if (!raised_) return;
  const int saved = errno;  // the caller reads the failure of the call made inside the scope
  CapabilityState state;
  (void)state.apply({CAP_EFFECTIVE}, CAP_CLEAR);
  errno = saved;
}

bool net_raw_effective() { return CapabilityState().has(CAP_EFFECTIVE); }

void explain_missing_icmp_privilege_once() {
  if (CapabilityState().has(CAP_PERMITTED)) return;  // refused for another reason: no advice fits
  static std::once_flag told;
  std::call_once(told, [] {
    const auto executable = running_executable();
    std::string program = executable ? executable.value().string() : "quorvane";
    if (program.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") !=
        std::string::npos) {
      program = shell_quoted(program);
    }
    std::cerr << "quorvane: this user may open neither ping sockets nor raw ICMP sockets, so every latency "
                 "probe fails.\nGrant the program the capability once:\n  sudo setcap cap_net_raw+p "
              << program
              << "\nor let every group open ping sockets (a file in /etc/sysctl.d/ keeps the setting):\n"
                 "  sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n";
  });
}

}  // namespace quorvane::platform
