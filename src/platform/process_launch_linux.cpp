#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process_launch.h"

extern char** environ;

namespace quorvane::platform {
namespace {

std::optional<pid_t> spawn(const CommandLine& command) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec as its own result, so success means the program runs.
  if (::posix_spawnp(&pid, command.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return std::nullopt;
  return pid;
}

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  bool start(const CommandLine& command) override { return spawn(command).has_value(); }

  std::optional<int> run(const CommandLine& command) override {
    auto pid = spawn(command);
    if (!pid) return std::nullopt;
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0) {
      if (errno != EINTR) return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void end_process(int exit_code) override {
    // Other threads (the window loop, the run time) are still running: skip the exit handlers.
    std::fflush(nullptr);
    std::_Exit(exit_code);
  }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  static LinuxProcessLauncher launcher;
  return launcher;
}

}  // namespace quorvane::platform
