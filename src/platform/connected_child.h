#pragma once
// A program started with one end of a stream socket pair as its standard input and output; the other
// end stays here. It gets this process's environment and standard error, and no other descriptor.

#include <sys/types.h>

#include <filesystem>

#include "common/result.h"

namespace quorvane::platform {

// Owns a started child: dropping it kills the child if it still runs, and reaps it.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // False once the child has ended (it is reaped then).
  bool running();

 private:
  pid_t pid_;
  bool reaped_ = false;
};

struct ConnectedChild {
  ChildProcess process;
  int socket = -1;  // this side's end, close-on-exec; the caller owns it
};

// Fails with the system's text when the program cannot be started (not there, not executable).
Result<ConnectedChild> start_connected_child(const std::filesystem::path& program);

}  // namespace quorvane::platform
