// Any archive: no crash, no leak, and nothing written outside the folder the extraction makes: the
// parent holds at most that one folder afterwards, the sandbox around the parent holds nothing new,
// and inside the folder there are only plain files and folders.
//
// Input: a first byte of 0, then the archive; or any other first byte, then entry names one a line,
// from which the target builds a well-formed archive (each entry holding its own name), so the name
// checks meet arbitrary names and not only what survives the archive's own consistency checks. Such an
// archive, once extracted, has each file entry at its name.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox_folder.h"
#include "updater/zip_extract.h"

namespace {

namespace fs = std::filesystem;

// A name ends at a NUL byte too, as libzip takes names as C strings.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    lines.emplace_back(line.substr(0, line.find('\0')));
    start = end + 1;
  }
  return lines;
}

// An archive in memory with one entry per name that libzip takes (it refuses repeated names).
std::vector<std::uint8_t> archive_of(const std::vector<std::string>& names) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) std::abort();
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  for (const auto& name : names) {
    zip_source_t* content = zip_source_buffer(archive, name.data(), name.size(), 0);
    if (!content) std::abort();
    const zip_int64_t index = zip_file_add(archive, name.c_str(), content, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(content);
    } else {
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // faster
    }
  }
  if (zip_close(archive) != 0) std::abort();
  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    if (zip_source_read(buffer, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) std::abort();
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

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

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::fuzzing::SandboxFolder sandbox;
  static const fs::path parent = [] {
    fs::create_directory(sandbox.path() / "parent");
    return sandbox.path() / "parent";
  }();
  if (size == 0) return 0;
  const bool from_names = data[0] != 0;
  const std::vector<std::string> names =
      from_names ? lines_of({reinterpret_cast<const char*>(data + 1), size - 1}) : std::vector<std::string>{};
  const std::vector<std::uint8_t> built = from_names ? archive_of(names) : std::vector<std::uint8_t>{};
  const std::span<const std::uint8_t> archive = from_names ? std::span(built) : std::span(data + 1, size - 1);
  const auto extracted = quorvane::updater::extract_package(archive, parent);

  if (entries_of(sandbox.path()) != 1 || entries_of(parent) > 1) std::abort();
  if (extracted) {
    if (extracted.value().parent_path() != parent || !fs::is_directory(extracted.value())) std::abort();
    for (const auto& name : names) {
      if (name.empty() || name.back() == '/') continue;
      // A later entry may sit below an earlier one's name only if that one is a folder, so a file
      // entry holds its own name unless an entry of the same name was refused by libzip.
      const fs::path file = extracted.value() / name;
      std::error_code unreadable;  // e.g. a name too long to have been written at all
      if (fs::is_regular_file(fs::symlink_status(file, unreadable)) && content_of(file) != name) std::abort();
    }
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
