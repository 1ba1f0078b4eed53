#pragma once
// The texts of the record mapping, shared by the decoder of parsed values and the list-file reader, so
// both name a wrong value in the same words.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// Expected phrases of the records and their fields.
inline constexpr std::string_view kExpectedString = "a string";
inline constexpr std::string_view kExpectedSequence = "a sequence";

std::string describe_integer(std::uint64_t value);
std::string describe_integer(std::int64_t value);
// "floating point `1.5`": shortest round-trip digits, plain for magnitudes in [1e-5, 1e16), else 1e300.
std::string describe_float(double value);
// "string \"...\"" with quotes, backslashes, \t \r \n \0 escaped and other non-printing characters as
// \u{hex}. Bytes that are not UTF-8 show as U+FFFD.
std::string describe_string(std::string_view text);

std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_length_text(std::uint64_t length, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);

}  // namespace quorvane
