#pragma once
// CAP_NET_RAW for the raw ICMP socket, with the least privilege: an installed program holds it in its
// permitted set only (a file capability) and raises it into the effective set of the calling thread
// just for the socket() call, so no other code, thread or child process (the web content) works with it.

namespace quorvane::platform {

// Lowers CAP_NET_RAW from the effective, inheritable and ambient sets of the process and leaves it
// permitted. Call first thing in main, before any thread starts: threads take their sets from the one
// that creates them, and a file capability with the effective bit makes it effective at exec.
void keep_net_raw_permitted_only();

// Raises CAP_NET_RAW into the calling thread's effective set for its lifetime, where it is permitted,
// and lowers it again on destruction, keeping errno. Where it is not permitted, or is effective already
// (a program that never lowered it), nothing changes.
class NetRawScope {
 public:
  NetRawScope();
  ~NetRawScope();
  NetRawScope(const NetRawScope&) = delete;
  NetRawScope& operator=(const NetRawScope&) = delete;

  bool raised() const { return raised_; }  // by this scope

 private:
  bool raised_ = false;
};

// Whether CAP_NET_RAW is in the calling thread's effective set.
bool net_raw_effective();

// The first time only, tells on standard error how this user can be allowed ICMP (the file
// capability for this executable, or the group range of ping sockets); later calls write nothing.
void explain_missing_icmp_privilege_once();

}  // namespace quorvane::platform
