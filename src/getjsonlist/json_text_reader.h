#pragma once
// The streaming JSON text reader under the list-file mapping. It takes bytes one at a time from an
// 8,192-byte buffer in front of its source, with one byte of look-ahead, and keeps the position: every
// byte taken, also one only looked at, adds a column, and a line feed starts the next line at column 0.
// It never holds more than the buffer, the string being read and, while a value is skipped, one byte
// per open bracket of that value. It returns error values; the caller turns them into text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "getjsonlist/byte_source.h"
#include "getjsonlist/json_error.h"
#include "getjsonlist/json_number.h"

namespace quorvane {

class JsonTextReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr int kEnd = -1;  // the end of input, where a byte would be

  explicit JsonTextReader(ByteSource& source) : source_(source) {}
  JsonTextReader(const JsonTextReader&) = delete;
  JsonTextReader& operator=(const JsonTextReader&) = delete;

  TextPosition position() const { return position_; }
  JsonError error(SyntaxCode code) const { return JsonError::syntax(code, position_); }

  // Looks at the next byte, or kEnd.
  MaybeError peek(int& next) {
    if (lookahead_ == kNone) {
      if (MaybeError failure = take(lookahead_)) return failure;
    }
    next = lookahead_;
    return std::nullopt;
  }
  // Drops the byte looked at.
  void consume() { lookahead_ = kNone; }
  // Skips white space and looks at the byte after it.
  MaybeError skip_whitespace(int& next);

  // After the opening quote: decodes escapes into `out` up to and including the closing quote, where
  // the decoded bytes must be UTF-8.
  MaybeError read_string(std::string& out);
  // After the first letter of true, false or null: the other letters.
  MaybeError read_literal(std::string_view rest);
  // At a minus or a digit: reads the number and its value.
  MaybeError read_number(JsonNumber& out);
  // One whole value of any type and depth, checked for form only.
  MaybeError skip_value();

 private:
  static constexpr int kNone = -2;  // no look-ahead

  MaybeError next(int& byte) {
    if (lookahead_ != kNone) {
      byte = lookahead_;
      lookahead_ = kNone;
      return std::nullopt;
    }
    return take(byte);
  }
  MaybeError take(int& byte) {
    if (begin_ == end_) {
      if (MaybeError failure = refill()) return failure;
      if (begin_ == end_) {
        byte = kEnd;
        return std::nullopt;
      }
    }
    const auto taken = static_cast<unsigned char>(buffer_[begin_++]);
    if (taken == '\n') {
      ++position_.line;
      position_.column = 0;
    } else {
      ++position_.column;
    }
    byte = taken;
    return std::nullopt;
  }
  MaybeError refill();

  // Takes the run of plain string bytes that the buffer holds right now, appending it when asked.
  void take_plain_run(std::string* out);
  MaybeError scan_escape(std::string* out);
  MaybeError read_unicode_escape(std::string& out);
  MaybeError skip_string();
  MaybeError scan_string(std::string* out);
  MaybeError read_hex_escape(unsigned& value);
  MaybeError skip_number();
  MaybeError skip_object_key();

  ByteSource& source_;
  std::array<char, kBufferSize> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool source_ended_ = false;
  int lookahead_ = kNone;
  TextPosition position_;
  std::vector<unsigned char> open_brackets_;  // of the value being skipped
};

}  // namespace quorvane
