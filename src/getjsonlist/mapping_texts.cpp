#include "getjsonlist/mapping_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <unicode/uchar.h>

#include "common/utf8.h"

namespace quorvane {
namespace {

// Unicode's separators, controls, format, private-use and unassigned characters (space excepted) and
// combining characters would be invisible or confusing inside a message, so they are written as codes.
bool shown_as_code(char32_t c) {
  // Printable ASCII is settled without ICU lookups. Every other value, including 0x00–0x1F and
  // 0x7F, goes on to the category checks below.
  if (c >= 0x20 && c < 0x7F) return false;
  const auto point = static_cast<UChar32>(c);
  // Combining marks are written as codes even where their general category alone would show them.
  if (u_hasBinaryProperty(point, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(point)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

std::string plain_float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Needed for negative zero: `value < 0` is false for -0.0, so the sign test at the end would
  // drop the minus.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits and the decimal exponent of the first one.
  char scientific[32];
  // Takes the magnitude so that the sign is added only once, from value. Example: 1234.5 gives
  // "1.2345e+03".
  const auto end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                 std::chars_format::scientific)
                       .ptr;
  std::string digits;
  const char* p = scientific;
  // Collects the digits without the point, "12345" for the example, and stops with p at the 'e'.
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = 0;
  // Steps over the 'e' and any '+', which from_chars does not accept; a '-' is kept and parsed.
  // The example gives 3.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = value < 0 ? "-" : "";
  // Whole numbers whose digits fit in 16 places get zero padding: 1e15 has digits "1" and point
  // 16, giving "1" followed by 15 zeros and ".0". 1e16 has point 17 and falls through to the
  // exponent form.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // to_string writes no '+' and no padding, so 1.5e-7 comes out as "1.5e-7" and 1e300 as
    // "1e300".
    out += std::to_string(exponent);
  }
  return out;
}

}  // namespace

std::string describe_integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_float(double value) { return "floating point `" + plain_float_text(value) + "`"; }

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  out.reserve(out.size() + text.size() + 1);
  for (std::size_t index = 0; index < text.size();) {
    // decode_utf8 moves index past the bytes it reads; the loop has no other step.
    char32_t c = decode_utf8(text, index);
    if (c == kInvalidUtf8) c = 0xFFFD;
    switch (c) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      default:
        if (shown_as_code(c)) {
          char code[16];
          std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
          out += code;
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string text = "invalid type: ";
  text += found;
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_length_text(std::uint64_t length, std::string_view expected) {
  std::string text = "invalid length " + std::to_string(length) + ", expected ";
  text += expected;
  return text;
}

std::string missing_field_text(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_text(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

}  // namespace quorvane
