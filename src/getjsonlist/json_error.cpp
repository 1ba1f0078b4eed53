/*
 * Turns a JSON reading failure into its final message: syntax errors map their code to a fixed
 * text, mapping and read errors carry their own text, and a known position is appended.
 */
#include "getjsonlist/json_error.h"

namespace quorvane {

std::string_view syntax_message(SyntaxCode code) {
  switch (code) {
    case SyntaxCode::eof_while_parsing_list:
      return "EOF while parsing a list";
    case SyntaxCode::eof_while_parsing_object:
      return "EOF while parsing an object";
    case SyntaxCode::eof_while_parsing_string:
      return "EOF while parsing a string";
    case SyntaxCode::eof_while_parsing_value:
      return "EOF while parsing a value";
    case SyntaxCode::expected_colon:
      return "expected `:`";
    case SyntaxCode::expected_list_comma_or_end:
      return "expected `,` or `]`";
    case SyntaxCode::expected_object_comma_or_end:
      return "expected `,` or `}`";
    case SyntaxCode::expected_ident:
      return "expected ident";
    case SyntaxCode::expected_value:
      return "expected value";
    case SyntaxCode::invalid_escape:
      return "invalid escape";
    case SyntaxCode::invalid_number:
      return "invalid number";
    case SyntaxCode::number_out_of_range:
      return "number out of range";
    case SyntaxCode::invalid_unicode_code_point:
      return "invalid unicode code point";
    case SyntaxCode::control_character_in_string:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case SyntaxCode::key_must_be_a_string:
      return "key must be a string";
    case SyntaxCode::lone_leading_surrogate:
      return "lone leading surrogate in hex escape";
    case SyntaxCode::trailing_comma:
      return "trailing comma";
    case SyntaxCode::trailing_characters:
      return "trailing characters";
    case SyntaxCode::unexpected_end_of_hex_escape:
      return "unexpected end of hex escape";
  }
  // Every enumerator returns above, so this line is reached only for a code value that no case
  // names.
  return "expected value";
}

std::string error_text(const JsonError& error) {
  // Only syntax errors use the code; the other kinds use their text, so the default code stored in
  // a mapping error is ignored.
  std::string text =
      error.kind == JsonError::Kind::syntax ? std::string(syntax_message(error.code)) : error.text;
  if (error.position) {
    text += " at line " + std::to_string(error.position->line) + " column " +
            std::to_string(error.position->column);
  }
  return text;
}

}  // namespace quorvane
