#pragma once
// UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;

// Decodes the character at text[index] and moves past it; a malformed sequence gives kInvalidUtf8
// and moves one byte.
char32_t decode_utf8(std::string_view text, std::size_t& index);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

}  // namespace quorvane
