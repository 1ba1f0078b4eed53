/*
 * Gives each test its own freshly created folder under the system temp folder, removed with
 * everything in it when the TempFolder is destroyed. write creates a file there and returns its
 * full path, while path only forms the name.
 */
#pragma once
// A private temporary folder per test, removed with everything in it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane::dnscheck::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-dnscheck-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place with the created folder's name, and on
    // failure path_ is left empty.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    std::ofstream(file) << content;
    return file.string();
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvane::dnscheck::testing
