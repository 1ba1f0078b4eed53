/*
 * Unpacks a ZIP archive held in memory into a folder of its own. Libzip opens the archive straight
 * from the byte buffer with consistency checks. Every entry name is checked before any folder
 * exists, so one bad name refuses the whole archive with nothing written. Directory entries and
 * files are then written in archive order. A PartialFolder guard deletes the folder on every early
 * return and is disarmed only after the last entry.
 */
#include "updater/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/temp_folder.h"

namespace quorvane::updater {
namespace {

// Every error from this file starts with the same prefix, including those raised inside
// write_entry.
Failure extract_error(const std::string& cause) {
  return fail("Unable to extract the new version: " + cause);
}

struct ArchiveCloser {
  // zip_discard closes the archive without writing anything back. The archive is read-only anyway.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Names are relative paths; a backslash counts as a separator too, since a Windows build reads it as one.
bool stays_inside(const std::string& name) {
  // Rejects empty names and names that start with either separator. It also rejects any name whose
  // second character is ':', such as "C:x" or "a:b".
  if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
    return false;
  }
  // Walks one component at a time; "start <= size" also checks the empty last component after a
  // trailing separator. For "a/.." the components are "a" and then "..", which is refused. Names
  // like "a..b" or "..x" pass, because only a whole component equal to ".." counts.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The extraction folder, removed with whatever was written into it unless the extraction finished.
class PartialFolder {
 public:
  explicit PartialFolder(std::filesystem::path path) : path_(std::move(path)) {}
  // Copying is deleted so that exactly one guard owns the removal of the folder.
  PartialFolder(const PartialFolder&) = delete;
  PartialFolder& operator=(const PartialFolder&) = delete;
  ~PartialFolder() {
    // Removal errors are dropped because a destructor has no way to report them.
    std::error_code ignored;
    if (!kept_) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path keep() {
    kept_ = true;
    return path_;
  }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// The parent directories are created first because an archive may list a file without listing its
// directories. O_EXCL and O_NOFOLLOW make open fail on an existing file or symlink rather than
// write through it. The first error is kept and returned.
Result<std::monostate> write_entry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return extract_error(zip_strerror(archive));
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return extract_error(error.message());
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return extract_error(platform::os_error_text(errno));
  std::vector<char> buffer(64 * 1024);
  Result<std::monostate> result = std::monostate{};
  while (true) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) {
      result = extract_error(zip_file_strerror(entry.get()));
      break;
    }
    if (got == 0) break;
    // Short writes are finished off: if 65536 bytes were read and write takes 40000, the next
    // write sends the remaining 25536.
    for (zip_int64_t written = 0; written < got;) {
      ssize_t n = ::write(fd, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (n < 0) {
        result = extract_error(platform::os_error_text(errno));
        // This break leaves only the write loop; the check below then leaves the read loop.
        break;
      }
      written += n;
    }
    if (!result) break;
  }
  // close always runs so the descriptor is not leaked. Its error replaces the result only when
  // nothing failed before it.
  if (::close(fd) != 0 && result) result = extract_error(platform::os_error_text(errno));
  return result;
}

}  // namespace

Result<std::filesystem::path> extract_package(std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& parent) {
  zip_error_t error;
  zip_error_init(&error);
  // With freep set to 0, libzip never frees the caller's bytes, so the span must outlive the
  // archive, which is discarded when this function returns.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return extract_error(text);
  }
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // When opening fails the source still belongs to the caller and is freed here; after a
    // successful open the archive owns it.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return extract_error(text);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    // A null name ends the extraction at once instead of skipping the entry.
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) return extract_error(zip_strerror(archive.get()));
    if (!stays_inside(name))
      return extract_error("the entry \"" + std::string(name) + "\" would leave the folder");
    names.emplace_back(name);
  }

  auto created = platform::make_unique_folder(parent, ".tmp");
  if (!created) return extract_error(created.error());
  PartialFolder folder(created.value());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::filesystem::path target = folder.path() / names[i];
    // A name ending in '/' is a directory entry. stays_inside has already refused empty names, so
    // back() is valid.
    if (names[i].back() == '/') {
      std::error_code made;
      std::filesystem::create_directories(target, made);
      if (made) return extract_error(made.message());
      continue;
    }
    // Index i matches the archive's own index because names was filled in archive order. The error
    // already carries the prefix, so it is passed on as it is.
    if (auto written = write_entry(archive.get(), i, target); !written) return fail(written.error());
  }
  // Disarms the guard, so the folder and its contents stay.
  return folder.keep();
}

}  // namespace quorvane::updater
