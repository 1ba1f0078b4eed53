/*
 * Gives each test its own folder, made under the system temporary directory and removed with its
 * contents on destruction. It also offers helpers that write and read whole files in binary mode.
 * run_program builds one shell command that changes into the folder and redirects stdin, stdout
 * and stderr to files. It runs the command with std::system and reads both output files back.
 * Outputs land in the folder as "stdout" and "stderr", so the folder must outlive the run.
 */
#pragma once
// A private temporary folder per test, and running a helper program with its streams in files.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorvane::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bridge-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the buffer itself, so afterwards pattern holds the name of
    // the created folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // Removal errors are swallowed so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is disabled so that only one object ever removes the folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // Each embedded quote closes the quoted run, adds an escaped quote and reopens, so it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program` in `folder` with stdin from `input`; stdout and stderr are read back whole.
inline ProgramRun run_program(const std::string& program, const std::string& arguments,
                              const std::filesystem::path& input, const ScratchFolder& folder) {
  const auto out = folder.file("stdout"), err = folder.file("stderr");
  std::ostringstream command;
  // `arguments` goes in unquoted, so a caller can pass several words or none.
  command << "cd " << shell_quoted(folder.file("").string()) << " && " << shell_quoted(program) << ' '
          << arguments << " <" << shell_quoted(input.string()) << " >" << shell_quoted(out.string())
          << " 2>" << shell_quoted(err.string());
  const int status = std::system(command.str().c_str());
  ProgramRun run;
  // A shell killed by a signal has no exit code, and gives -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

}  // namespace quorvane::testing
