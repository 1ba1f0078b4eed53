/*
 * Starts a program over a Unix stream socket pair with posix_spawn and wraps its process ID in an
 * owner that kills and reaps it on destruction. SpawnSettings ties the spawn actions and
 * attributes to one scope, so every return path destroys them, and ChildProcess remembers a reap
 * so it is never waited for twice.
 */
#include "platform/connected_child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"

extern char** environ;

namespace quorvane::platform {
namespace {

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_) {}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG, waitpid returns 0 while the child runs; only a return equal to the pid marks it
  // reaped.
  reaped_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
  return !reaped_;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  (void)::kill(pid_, SIGKILL);
  // Retries the blocking wait when a signal interrupts it, so the killed child is reaped.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Result<ConnectedChild> start_connected_child(const std::filesystem::path& program) {
  int ends[2];
  // Close-on-exec keeps both ends out of any program this process later executes.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(os_error_text(errno));
  SpawnSettings settings;
  // The child's end becomes its standard input and output (dup2 clears close-on-exec there); every
  // other descriptor of this process stays out of it, whatever library opened it.
  posix_spawn_file_actions_adddup2(settings.actions(), ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(settings.actions(), ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(settings.actions(), STDERR_FILENO + 1);
  // Threads of a windowing toolkit may block signals; the child starts with none blocked and the
  // default action for each.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(settings.attributes(), &none);
  posix_spawnattr_setsigdefault(settings.attributes(), &all);
  posix_spawnattr_setflags(settings.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string path = program.string();
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(), arguments, environ);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return fail(os_error_text(error));
  }
  return ConnectedChild{ChildProcess(pid), ends[0]};
}

}  // namespace quorvane::platform
