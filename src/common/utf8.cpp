/*
 * Decodes, checks and encodes UTF-8 one code point at a time. decode_utf8 reads the sequence
 * length from the lead byte and gathers six bits from each continuation byte. It then refuses
 * overlong forms, surrogates and values past U+10FFFF, and on any failure it moves only one byte
 * so a scan resumes at the next byte. is_valid_utf8 walks a text with it, and append_utf8 writes a
 * code point in the shortest form.
 */
#include "common/utf8.h"

namespace quorvane {

char32_t decode_utf8(std::string_view text, std::size_t& index) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  std::size_t length = 0;
  char32_t point = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  }
  // A continuation byte or 0xF8 and above as lead leaves length 0. A sequence cut off by the end
  // of the text is refused before any continuation byte is read.
  if (length == 0 || index + length > text.size()) {
    ++index;
    return kInvalidUtf8;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(index + i) & 0xC0) != 0x80) {
      ++index;
      return kInvalidUtf8;
    }
    point = (point << 6) | (byte(index + i) & 0x3F);
  }
  // Example: C0 80 decodes to 0, below its minimum 0x80, so the overlong form is refused.
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++index;
    return kInvalidUtf8;
  }
  index += length;
  return point;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    if (static_cast<unsigned char>(text[index]) < 0x80) {
      ++index;
    } else if (decode_utf8(text, index) == kInvalidUtf8) {
      return false;
    }
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quorvane
