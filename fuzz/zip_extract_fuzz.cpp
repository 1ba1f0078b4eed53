// Any archive: no crash, no leak, and nothing written outside the folder the extraction makes: the
// parent holds at most that one folder afterwards, the sandbox around the parent holds nothing new,
// and inside the folder there are only plain files and folders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "sandbox_folder.h"
#include "updater/zip_extract.h"

namespace {

namespace fs = std::filesystem;

std::size_t entries_of(const fs::path& folder) {
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

void check_inside(const fs::path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::fuzzing::SandboxFolder sandbox;
  static const fs::path parent = [] {
    fs::create_directory(sandbox.path() / "parent");
    return sandbox.path() / "parent";
  }();
  const auto extracted = quorvane::updater::extract_package(std::span(data, size), parent);

  if (entries_of(sandbox.path()) != 1 || entries_of(parent) > 1) std::abort();
  if (extracted) {
    if (extracted.value().parent_path() != parent || !fs::is_directory(extracted.value())) std::abort();
  } else if (!extracted.error().starts_with("Unable to extract the new version: ")) {
    std::abort();
  }
  // A refused archive may leave what it wrote so far; it stays inside all the same.
  for (const auto& made : fs::directory_iterator(parent)) {
    if (!made.path().filename().string().starts_with(".tmp")) std::abort();
    check_inside(made.path());
    fs::remove_all(made.path());
  }
  return 0;
}
