#pragma once
// Failures of reading JSON text: values made where the fault shows, turned into text only at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

struct TextPosition {
  std::uint64_t line = 1;
  std::uint64_t column = 0;  // bytes taken on this line
};

enum class SyntaxCode : std::uint8_t {
  eof_while_parsing_list,
  eof_while_parsing_object,
  eof_while_parsing_string,
  eof_while_parsing_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character_in_string,
  key_must_be_a_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
};

std::string_view syntax_message(SyntaxCode code);

struct JsonError {
  enum class Kind : std::uint8_t { syntax, mapping, read };

  Kind kind = Kind::syntax;
  SyntaxCode code = SyntaxCode::expected_value;  // for syntax errors
  std::string text;                              // a mapping message, or the read failure's text
  // Absent for read failures; a mapping error gets its place once its record has been looked through.
  std::optional<TextPosition> position;

  static JsonError syntax(SyntaxCode code, TextPosition at) { return {Kind::syntax, code, {}, at}; }
  static JsonError mapping(std::string message) { return {Kind::mapping, {}, std::move(message), {}}; }
  static JsonError read(std::string message) { return {Kind::read, {}, std::move(message), {}}; }
};

// Empty when the step succeeded.
using MaybeError = std::optional<JsonError>;

// The message, and " at line L column C" for errors found in the text.
std::string error_text(const JsonError& error);

}  // namespace quorvane
