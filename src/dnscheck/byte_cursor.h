/*
 * Reads big-endian integers and byte runs from a borrowed span with bounds checks; a failed read
 * returns false and leaves the offset where it was. The cursor only views the bytes, so the
 * message must outlive it. Copying a cursor is cheap, which lets a reader look ahead on a copy and
 * then keep or drop it.
 */
#pragma once
// Every read of a received message goes through this cursor: it never reads past the end and reports
// instead of throwing.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane::dnscheck {

class ByteCursor {
 public:
  // offset must be at most the span's size.
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
      : bytes_(bytes), offset_(offset) {}

  [[nodiscard]] bool read_u8(std::uint8_t& out) {
    if (remaining() < 1) return false;
    out = bytes_[offset_++];
    return true;
  }
  [[nodiscard]] bool read_u16(std::uint16_t& out) {
    if (remaining() < 2) return false;
    // Example: bytes 01 02 give 0x0102.
    out = static_cast<std::uint16_t>(bytes_[offset_] << 8 | bytes_[offset_ + 1]);
    offset_ += 2;
    return true;
  }
  [[nodiscard]] bool read_u32(std::uint32_t& out) {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    // Checking all four bytes first keeps a short read from consuming the high half alone.
    if (remaining() < 4 || !read_u16(high) || !read_u16(low)) return false;
    out = static_cast<std::uint32_t>(high) << 16 | low;
    return true;
  }
  [[nodiscard]] bool read_bytes(std::size_t count, std::span<const std::uint8_t>& out) {
    if (remaining() < count) return false;
    out = bytes_.subspan(offset_, count);
    offset_ += count;
    return true;
  }
  [[nodiscard]] bool skip(std::size_t count) {
    if (remaining() < count) return false;
    offset_ += count;
    return true;
  }

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  std::span<const std::uint8_t> whole() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_;
};

}  // namespace quorvane::dnscheck
