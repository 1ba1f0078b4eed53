#pragma once
// Starting other programs and ending this one, as the update install needs it.

#include <optional>
#include <string>
#include <vector>

namespace quorvane::platform {

struct CommandLine {
  std::string program;
  std::vector<std::string> arguments;

  bool operator==(const CommandLine&) const = default;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program without waiting for it; false when it could not be started.
  virtual bool start(const CommandLine& command) = 0;
  // Runs the program to its end; its exit code, or nothing when it could not be started.
  virtual std::optional<int> run(const CommandLine& command) = 0;
  // Ends this process at once; only a test double returns.
  virtual void end_process(int exit_code) = 0;
};

// The launcher of this system; `program` is found on PATH when it holds no "/".
ProcessLauncher& system_process_launcher();

}  // namespace quorvane::platform
