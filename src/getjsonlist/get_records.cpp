/*
 * Opens the list file, wraps it in a ByteSource adapter that borrows the open file and forwards
 * each read, and streams it into the record list reader; an open failure is passed on unchanged.
 */
#include "getjsonlist/get_records.h"

#include "getjsonlist/record_reader.h"
#include "platform/read_only_file.h"

namespace quorvane {
namespace {

class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(platform::ReadOnlyFile& file) : file_(file) {}
  Result<std::size_t> read(std::span<char> buffer) override { return file_.read(buffer); }

 private:
  platform::ReadOnlyFile& file_;
};

}  // namespace

Result<RecordList> get_records(const CmdParams& params) {
  auto file = platform::ReadOnlyFile::open(params.path);
  if (!file) return fail(file.error());
  FileByteSource source(file.value());
  return read_record_list_text(source);
}

}  // namespace quorvane
