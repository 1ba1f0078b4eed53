/*
 * Reads JSON text from a ByteSource through a buffer that refill fills from the source, byte by
 * byte with peek, next and consume, plus a bulk path that copies plain string bytes straight out
 * of the buffer. Each step returns an empty MaybeError on success or its first failure: a syntax
 * error built by error() from a SyntaxCode, or a read error carrying the source's text. Strings
 * and numbers can be decoded into values or only checked, and skip_value walks a whole value of
 * any depth with its own bracket stack. Numbers and skipped values leave the byte after them
 * peeked but not consumed, while the string routines start after an opening quote and consume the
 * closing one.
 */
#include "getjsonlist/json_text_reader.h"

#include <limits>

#include "common/utf8.h"

namespace quorvane {
namespace {

bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

// Either letter case counts; any other byte gives -1, which read_hex_escape turns into an invalid
// escape.
int hex_value(int byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// The byte that a one-letter escape stands for, or -1.
int simple_escape(int letter) {
  switch (letter) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return -1;
  }
}

// The unsigned cast lets bytes at or above 0x80 count as plain, so UTF-8 sequences pass through
// untouched here and are checked only when a decoded string closes.
bool is_plain_string_byte(char byte) {
  return byte != '"' && byte != '\\' && static_cast<unsigned char>(byte) >= 0x20;
}

}  // namespace

MaybeError JsonTextReader::refill() {
  if (source_ended_) return std::nullopt;
  auto count = source_.read(buffer_);
  if (!count) return JsonError::read(count.error());
  begin_ = 0;
  end_ = count.value();
  source_ended_ = end_ == 0;
  return std::nullopt;
}

MaybeError JsonTextReader::skip_whitespace(int& next) {
  for (;;) {
    if (MaybeError failure = peek(next)) return failure;
    // Only the four JSON whitespace bytes are skipped; the first other byte, or kEnd, is left
    // peeked for the caller.
    if (next != ' ' && next != '\n' && next != '\t' && next != '\r') return std::nullopt;
    consume();
  }
}

void JsonTextReader::take_plain_run(std::string* out) {
  // Nothing is taken while lookahead_ holds a byte; scan_string then gets its next byte through
  // next.
  if (lookahead_ != kNone) return;
  const char* start = buffer_.data() + begin_;
  const char* stop = buffer_.data() + end_;
  const char* p = start;
  while (p != stop && is_plain_string_byte(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - start);
  if (out != nullptr) out->append(start, length);
  begin_ += length;
  position_.column += length;  // plain bytes hold no line feed
}

MaybeError JsonTextReader::read_string(std::string& out) {
  out.clear();
  return scan_string(&out);
}

MaybeError JsonTextReader::skip_string() { return scan_string(nullptr); }

// Decodes into `out`, or only checks escapes and control characters when there is none.
MaybeError JsonTextReader::scan_string(std::string* out) {
  for (;;) {
    take_plain_run(out);
    int byte = 0;
    // Reached when the run stopped at a quote, a backslash, a control byte or the buffer's end; in
    // the last case the byte may be plain and is appended on its own.
    if (MaybeError failure = next(byte)) return failure;
    switch (byte) {
      case kEnd:
        return error(SyntaxCode::eof_while_parsing_string);
      case '"':
        // UTF-8 is checked once over the whole decoded string, escapes included, so a bad raw byte
        // is reported at the closing quote; skipped strings are not checked at all.
        if (out != nullptr && !is_valid_utf8(*out)) return error(SyntaxCode::invalid_unicode_code_point);
        return std::nullopt;
      case '\\':
        if (MaybeError failure = scan_escape(out)) return failure;
        break;
      default:
        if (byte < 0x20) return error(SyntaxCode::control_character_in_string);
        if (out != nullptr) *out += static_cast<char>(byte);
    }
  }
}

// Decodes into `out`; without one, checks the escape's form only.
MaybeError JsonTextReader::scan_escape(std::string* out) {
  int byte = 0;
  if (MaybeError failure = next(byte)) return failure;
  if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_string);
  if (byte == 'u') {
    if (out != nullptr) return read_unicode_escape(*out);
    // Skipped strings are not decoded, so their surrogates go unchecked.
    unsigned ignored = 0;
    return read_hex_escape(ignored);
  }
  const int decoded = simple_escape(byte);
  if (decoded < 0) return error(SyntaxCode::invalid_escape);
  if (out != nullptr) *out += static_cast<char>(decoded);
  return std::nullopt;
}

// Exactly four hex digits are read, so the value never exceeds 0xFFFF; "00e9" gives 0xE9.
MaybeError JsonTextReader::read_hex_escape(unsigned& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    int byte = 0;
    if (MaybeError failure = next(byte)) return failure;
    if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_string);
    const int digit = hex_value(byte);
    if (digit < 0) return error(SyntaxCode::invalid_escape);
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return std::nullopt;
}

// A character beyond U+FFFF comes as a high surrogate escape directly followed by a low one.
MaybeError JsonTextReader::read_unicode_escape(std::string& out) {
  unsigned high = 0;
  if (MaybeError failure = read_hex_escape(high)) return failure;
  // A low surrogate (DC00 to DFFF) with no high surrogate before it is rejected.
  if (high >= 0xDC00 && high <= 0xDFFF) return error(SyntaxCode::lone_leading_surrogate);
  if (high < 0xD800 || high > 0xDBFF) {
    append_utf8(out, high);
    return std::nullopt;
  }
  // The pair must continue with a backslash and a u; each byte is consumed before it is compared,
  // so a mismatch is reported after the wrong byte.
  for (const int expected : {'\\', 'u'}) {
    int byte = 0;
    if (MaybeError failure = peek(byte)) return failure;
    if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_string);
    consume();
    if (byte != expected) return error(SyntaxCode::unexpected_end_of_hex_escape);
  }
  unsigned low = 0;
  if (MaybeError failure = read_hex_escape(low)) return failure;
  if (low < 0xDC00 || low > 0xDFFF) return error(SyntaxCode::lone_leading_surrogate);
  append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  return std::nullopt;
}

// Checks the rest of true, false or null after the caller has consumed the first letter; "nul" at
// the end of input is an EOF error, while "nulx" is expected ident.
MaybeError JsonTextReader::read_literal(std::string_view rest) {
  for (const char expected : rest) {
    int byte = 0;
    if (MaybeError failure = next(byte)) return failure;
    if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_value);
    if (byte != static_cast<unsigned char>(expected)) return error(SyntaxCode::expected_ident);
  }
  return std::nullopt;
}

// Where a value is needed, the end of input inside a number reads as a missing value.
MaybeError JsonTextReader::read_number(JsonNumber& out) {
  int byte = 0;
  if (MaybeError failure = peek(byte)) return failure;
  const bool negative = byte == '-';
  if (negative) consume();

  DecimalDigits digits;
  std::uint64_t integer = 0;
  bool integer_overflow = false;
  // The first digit is taken with next, so a lone minus sign at the end of input reads as a
  // missing value, while "-x" is an invalid number.
  if (MaybeError failure = next(byte)) return failure;
  if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_value);
  // A leading zero takes no further integer digits: "01" is an invalid number, while "0" leaves
  // digits empty and integer at zero.
  if (byte == '0') {
    if (MaybeError failure = peek(byte)) return failure;
    if (is_digit(byte)) return error(SyntaxCode::invalid_number);
  } else if (is_digit(byte)) {
    for (;;) {
      const int digit = byte - '0';
      digits.add_integer_digit(digit);
      const auto wide = static_cast<std::uint64_t>(digit);
      // Overflow is flagged before it happens: for 18446744073709551616 the last step has integer
      // 1844674407370955161, which is above (max - 6) / 10 = 1844674407370955160; the wrapped
      // value is then never used.
      if (integer > (std::numeric_limits<std::uint64_t>::max() - wide) / 10) integer_overflow = true;
      integer = integer * 10 + wide;
      if (MaybeError failure = peek(byte)) return failure;
      if (!is_digit(byte)) break;
      consume();
    }
  } else {
    return error(SyntaxCode::invalid_number);
  }

  bool integral = true;
  if (byte == '.') {
    consume();
    integral = false;
    bool any_digit = false;
    for (;;) {
      if (MaybeError failure = peek(byte)) return failure;
      if (!is_digit(byte)) break;
      consume();
      digits.add_fraction_digit(byte - '0');
      any_digit = true;
    }
    // "1." at the end of input is a missing value, while "1.e5" is an invalid number.
    if (!any_digit) {
      return error(byte == kEnd ? SyntaxCode::eof_while_parsing_value : SyntaxCode::invalid_number);
    }
  }

  std::int64_t exponent = 0;
  if (byte == 'e' || byte == 'E') {
    consume();
    integral = false;
    if (MaybeError failure = peek(byte)) return failure;
    const bool negative_exponent = byte == '-';
    if (byte == '+' || byte == '-') consume();
    if (MaybeError failure = next(byte)) return failure;
    if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_value);
    if (!is_digit(byte)) return error(SyntaxCode::invalid_number);
    std::int32_t magnitude = byte - '0';
    for (;;) {
      if (MaybeError failure = peek(byte)) return failure;
      if (!is_digit(byte)) break;
      consume();
      const int digit = byte - '0';
      // Checked before the multiply: 1e2147483648 trips it at its last digit, since 214748364
      // exceeds (2147483647 - 8) / 10.
      if (magnitude > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // An exponent past 32 bits: infinite unless the number is zero or tends to zero.
        if (!digits.is_zero() && !negative_exponent) return error(SyntaxCode::number_out_of_range);
        do {
          if (MaybeError failure = peek(byte)) return failure;
          if (is_digit(byte)) consume();
        } while (is_digit(byte));
        out = {JsonNumber::Kind::floating, 0, 0, negative ? -0.0 : 0.0};
        return std::nullopt;
      }
      magnitude = magnitude * 10 + digit;
    }
    exponent = negative_exponent ? -std::int64_t{magnitude} : magnitude;
  }

  // Only a number with no point or exponent that fits in 64 bits stays an integer; 1.0, 1e2 and
  // 2^64 become doubles.
  if (integral && !integer_overflow) {
    if (!negative) {
      out = {JsonNumber::Kind::unsigned_integer, integer, 0, 0};
      return std::nullopt;
    }
    // -0 stays a floating-point zero, so its sign survives.
    constexpr auto kMostNegative = std::uint64_t{1} << 63;
    // Magnitudes from 1 to 2^63 fit in int64 once negated; 2^63 is set to the minimum directly,
    // because negating it as int64 would overflow.
    if (integer != 0 && integer <= kMostNegative) {
      const auto value = integer == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(integer);
      out = {JsonNumber::Kind::signed_integer, 0, value, 0};
      return std::nullopt;
    }
  }
  const double value = digits.value(negative, exponent);
  // Rounding can reach infinity, as with 1e309; such a number is rejected rather than stored.
  if (value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity()) {
    return error(SyntaxCode::number_out_of_range);
  }
  out = {JsonNumber::Kind::floating, 0, 0, value};
  return std::nullopt;
}

// Form only: any length, any exponent (1e400 passes); the end of input inside it is a malformed number.
MaybeError JsonTextReader::skip_number() {
  int byte = 0;
  if (MaybeError failure = peek(byte)) return failure;
  if (byte == '-') consume();
  if (MaybeError failure = next(byte)) return failure;
  if (byte == '0') {
    if (MaybeError failure = peek(byte)) return failure;
    if (is_digit(byte)) return error(SyntaxCode::invalid_number);
  } else if (is_digit(byte)) {
    do {
      if (MaybeError failure = peek(byte)) return failure;
      if (is_digit(byte)) consume();
    } while (is_digit(byte));
  } else {
    return error(SyntaxCode::invalid_number);
  }

  if (byte == '.') {
    consume();
    bool any_digit = false;
    for (;;) {
      if (MaybeError failure = peek(byte)) return failure;
      if (!is_digit(byte)) break;
      consume();
      any_digit = true;
    }
    if (!any_digit) return error(SyntaxCode::invalid_number);
  }
  // No digit after the exponent marker or its sign is an invalid number, as in "1e+".
  if (byte == 'e' || byte == 'E') {
    consume();
    if (MaybeError failure = peek(byte)) return failure;
    if (byte == '+' || byte == '-') consume();
    if (MaybeError failure = next(byte)) return failure;
    if (!is_digit(byte)) return error(SyntaxCode::invalid_number);
    do {
      if (MaybeError failure = peek(byte)) return failure;
      if (is_digit(byte)) consume();
    } while (is_digit(byte));
  }
  return std::nullopt;
}

// Used after an object's opening brace or a comma inside it: the key string and the colon are
// consumed, leaving the value next.
MaybeError JsonTextReader::skip_object_key() {
  int byte = 0;
  if (MaybeError failure = skip_whitespace(byte)) return failure;
  if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_object);
  if (byte != '"') return error(SyntaxCode::key_must_be_a_string);
  consume();
  if (MaybeError failure = skip_string()) return failure;
  if (MaybeError failure = skip_whitespace(byte)) return failure;
  if (byte == kEnd) return error(SyntaxCode::eof_while_parsing_object);
  if (byte != ':') return error(SyntaxCode::expected_colon);
  consume();
  return std::nullopt;
}

// Iterative, with the open brackets on a stack of their own: nesting costs one byte per level, never
// call stack.
MaybeError JsonTextReader::skip_value() {
  open_brackets_.clear();
  for (;;) {
    int byte = 0;
    if (MaybeError failure = skip_whitespace(byte)) return failure;
    bool opened = false;
    MaybeError failure;
    switch (byte) {
      case kEnd:
        return error(SyntaxCode::eof_while_parsing_value);
      case 'n':
        consume();
        failure = read_literal("ull");
        break;
      case 't':
        consume();
        failure = read_literal("rue");
        break;
      case 'f':
        consume();
        failure = read_literal("alse");
        break;
      case '"':
        consume();
        failure = skip_string();
        break;
      case '[':
      case '{':
        consume();
        open_brackets_.push_back(static_cast<unsigned char>(byte));
        opened = true;
        break;
      default:
        if (byte != '-' && !is_digit(byte)) return error(SyntaxCode::expected_value);
        failure = skip_number();
    }
    if (failure) return failure;
    // A scalar with no open bracket is a complete top-level value; the byte after it stays unread.
    if (open_brackets_.empty()) return std::nullopt;

    // After a value a comma or the closing bracket is due; right after an opening bracket, the
    // closing one or the first element.
    bool after_value = !opened;
    for (;;) {
      if (MaybeError look = skip_whitespace(byte)) return look;
      const unsigned char open = open_brackets_.back();
      // A comma is taken only after a value, so "[,1]" falls through to the outer loop and fails
      // there as expected value.
      if (byte == ',' && after_value) {
        consume();
        break;
      }
      // A closing bracket must match the innermost open one, so "[1}" falls through to the
      // comma-or-end error below.
      if ((byte == ']' && open == '[') || (byte == '}' && open == '{')) {
        consume();
        open_brackets_.pop_back();
        if (open_brackets_.empty()) return std::nullopt;
        after_value = true;
        continue;
      }
      if (byte == kEnd) {
        return error(open == '[' ? SyntaxCode::eof_while_parsing_list : SyntaxCode::eof_while_parsing_object);
      }
      if (after_value) {
        return error(open == '[' ? SyntaxCode::expected_list_comma_or_end
                                 : SyntaxCode::expected_object_comma_or_end);
      }
      break;
    }
    // In an object, every element, whether first or after a comma, is preceded by a key and a
    // colon; "{,}" fails here with key must be a string.
    if (open_brackets_.back() == '{') {
      if (MaybeError key = skip_object_key()) return key;
    }
  }
}

}  // namespace quorvane
