#pragma once
// A private folder below the temporary folder for one fuzzing process, removed with everything in it
// when the process ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace quorvane::fuzzing {

class SandboxFolder {
 public:
  SandboxFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~SandboxFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SandboxFolder(const SandboxFolder&) = delete;
  SandboxFolder& operator=(const SandboxFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` as the whole content of the file `name` in the folder; its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    // A fresh file each time: some file systems flush a file that was truncated when it is closed.
    std::filesystem::remove(file);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvane::fuzzing
