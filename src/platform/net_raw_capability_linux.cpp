#include "platform/net_raw_capability.h"

#include <sys/capability.h>
#include <sys/prctl.h>

#include <cerrno>

#include "platform/os_error.h"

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

  cap_t get() const { return caps_; }

  bool has(cap_flag_t set) const {
    cap_flag_value_t value = CAP_CLEAR;
    return caps_ != nullptr && cap_get_flag(caps_, CAP_NET_RAW, set, &value) == 0 && value == CAP_SET;
  }

 private:
  cap_t caps_;
};

}  // namespace

void raise_net_raw() {
  CapabilityState state;
  if (state.get() == nullptr || state.has(CAP_EFFECTIVE) || !state.has(CAP_PERMITTED)) return;
  const cap_value_t net_raw[] = {CAP_NET_RAW};
  if (cap_set_flag(state.get(), CAP_EFFECTIVE, 1, net_raw, CAP_SET) == 0) (void)cap_set_proc(state.get());
}

std::string drop_every_capability() {
  // Only a process that holds CAP_SETPCAP may shrink its bounding set; for others it stays as it is,
  // and with nothing permitted and no exec it gives nothing.
  (void)prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0);
  (void)prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  cap_t none = cap_init();
  if (none == nullptr) return "cap_init: " + os_error_text(errno);
  const int cleared = cap_set_proc(none);
  const int error = errno;
  cap_free(none);
  if (cleared != 0) return "cap_set_proc: " + os_error_text(error);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "PR_SET_NO_NEW_PRIVS: " + os_error_text(errno);
  const CapabilityState state;
  if (state.has(CAP_EFFECTIVE) || state.has(CAP_PERMITTED)) return "CAP_NET_RAW is still held";
  return {};
}

}  // namespace quorvane::platform
