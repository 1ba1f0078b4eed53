// Any input: no crash, no leak, no hang; the same outcome however the bytes arrive; every record that is
// read holds UTF-8 only (the reply writer would refuse anything else).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "getjsonlist/byte_source.h"
#include "getjsonlist/record_json.h"
#include "getjsonlist/record_reader.h"

namespace {

// Seven bytes per read, so refills fall inside tokens.
class ChoppedByteSource final : public quorvane::ByteSource {
 public:
  explicit ChoppedByteSource(std::string_view bytes) : bytes_(bytes) {}
  quorvane::Result<std::size_t> read(std::span<char> buffer) override {
    return bytes_.read(buffer.first(std::min<std::size_t>(buffer.size(), 7)));
  }

 private:
  quorvane::MemoryByteSource bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quorvane::MemoryByteSource whole(input);
  const auto result = quorvane::read_record_list_text(whole);
  ChoppedByteSource chopped(input);
  const auto again = quorvane::read_record_list_text(chopped);

  if (result.ok() != again.ok()) std::abort();
  if (!result.ok()) {
    if (result.error() != again.error() || result.error().empty()) std::abort();
    return 0;
  }
  const std::string text = quorvane::serialize_record_list(result.value()).dump();
  if (text != quorvane::serialize_record_list(again.value()).dump()) std::abort();
  return 0;
}
