#pragma once
// CAP_NET_RAW of the probe helper, the one program of Quorvane that holds it (a file capability in its
// permitted set): raised just to open its raw sockets, then dropped from every set, as ping does.

#include <string>

namespace quorvane::platform {

// Raises CAP_NET_RAW into the effective set where it is permitted.
void raise_net_raw();

// Clears every capability from the effective, permitted and inheritable sets and the ambient set,
// takes CAP_NET_RAW out of the bounding set where the process may (as root), and forbids gaining
// privilege through exec. The text of what failed, empty when CAP_NET_RAW is gone from the
// effective and permitted sets.
std::string drop_every_capability();

}  // namespace quorvane::platform
