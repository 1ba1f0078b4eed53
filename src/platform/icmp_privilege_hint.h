#pragma once
// What to tell a user whose probes can open neither a ping socket nor, through the probe helper, a
// raw one.

#include <filesystem>

namespace quorvane::platform {

// The first time only, tells on standard error how this user can be allowed ICMP: the file capability
// for the helper, or the group range of ping sockets. Later calls write nothing.
void explain_missing_icmp_privilege_once(const std::filesystem::path& helper);

}  // namespace quorvane::platform
