/*
 * Maps the JSON text of a list file straight onto RecordList and Record as it reads through
 * JsonTextReader, without building a parsed tree. Control runs from read_record_list_text through
 * read_struct and read_records to read_record and read_text. read_struct accepts each struct in
 * object form, with fields by key and unknown keys skipped, or in array form, with fields in the
 * order of shape.keys. The helpers look at the next byte, consume separators and turn a misplaced
 * byte into a syntax error at the reader's position. A mapping error raised inside brackets gets
 * its position in close, after the closing bracket has been looked for.
 */
#include "getjsonlist/record_reader.h"

#include <algorithm>
#include <array>

#include "getjsonlist/mapping_texts.h"
#include "getjsonlist/record_shapes.h"

namespace quorvane {
namespace {

constexpr int kEnd = JsonTextReader::kEnd;
// read_fields_by_key keeps one seen flag per key in an array of this size; the static_assert keeps
// every key index inside it.
constexpr std::size_t kMostFields = 3;
static_assert(kRecordKeys.size() <= kMostFields && kRecordListKeys.size() <= kMostFields);

// The wrong-type error for the value at the reader: the value is read whole first (a malformed one
// fails with its own syntax error), except that an array or object is only looked at.
JsonError wrong_type(JsonTextReader& reader, std::string_view expected) {
  int byte = 0;
  if (MaybeError failure = reader.peek(byte)) return *failure;
  std::string found;
  MaybeError failure;
  // peek leaves the byte in place. For literals the first letter is consumed here and read_literal
  // reads the rest. '[' and '{' consume nothing, so the error stands at the bracket.
  switch (byte) {
    case 'n':
      reader.consume();
      failure = reader.read_literal("ull");
      found = "null";
      break;
    case 't':
      reader.consume();
      failure = reader.read_literal("rue");
      found = "boolean `true`";
      break;
    case 'f':
      reader.consume();
      failure = reader.read_literal("alse");
      found = "boolean `false`";
      break;
    case '"': {
      reader.consume();
      std::string text;
      failure = reader.read_string(text);
      if (!failure) found = describe_string(text);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      // Any byte that cannot start a value is a syntax error, not a type error. A minus or digit
      // is left unconsumed because read_number starts on it.
      if (byte != '-' && (byte < '0' || byte > '9')) return reader.error(SyntaxCode::expected_value);
      JsonNumber number;
      failure = reader.read_number(number);
      if (failure) break;
      switch (number.kind) {
        case JsonNumber::Kind::unsigned_integer:
          found = describe_integer(number.unsigned_value);
          break;
        case JsonNumber::Kind::signed_integer:
          found = describe_integer(number.signed_value);
          break;
        case JsonNumber::Kind::floating:
          found = describe_float(number.float_value);
          break;
      }
    }
  }
  // A syntax error met while reading the wrong value takes precedence over the type error.
  if (failure) return *failure;
  JsonError error = JsonError::mapping(invalid_type_text(found, expected));
  // The position is the one after the value that was read, for example just past a closing quote.
  error.position = reader.position();
  return error;
}

// Whether another element follows in an array; consumes the comma before it.
MaybeError next_element(JsonTextReader& reader, bool& first, bool& more) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_list);
  // The byte is only looked at, so on success the caller's next read starts on the element itself.
  // The first element needs no comma; later ones do, and "[1,]" gives trailing_comma.
  more = byte != ']';
  if (!more) return std::nullopt;
  if (first) {
    first = false;
    return std::nullopt;
  }
  if (byte != ',') return reader.error(SyntaxCode::expected_list_comma_or_end);
  reader.consume();
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == ']') return reader.error(SyntaxCode::trailing_comma);
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_value);
  return std::nullopt;
}

// Whether another key follows in an object; consumes the comma before it and leaves the quote.
MaybeError next_key(JsonTextReader& reader, bool& first, bool& more) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_object);
  more = byte != '}';
  if (!more) return std::nullopt;
  if (first) {
    first = false;
    // The quote is left for the caller, which consumes it before read_string.
    return byte == '"' ? std::nullopt : MaybeError(reader.error(SyntaxCode::key_must_be_a_string));
  }
  if (byte != ',') return reader.error(SyntaxCode::expected_object_comma_or_end);
  reader.consume();
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == '"') return std::nullopt;
  if (byte == '}') return reader.error(SyntaxCode::trailing_comma);
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_value);
  return reader.error(SyntaxCode::key_must_be_a_string);
}

MaybeError expect_colon(JsonTextReader& reader) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == ':') {
    reader.consume();
    return std::nullopt;
  }
  return reader.error(byte == kEnd ? SyntaxCode::eof_while_parsing_object : SyntaxCode::expected_colon);
}

MaybeError close_array(JsonTextReader& reader) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == ']') {
    reader.consume();
    return std::nullopt;
  }
  // Reached after all keys.size() fields have been read in order, so a comma means surplus
  // elements. These are not read: ", ]" gives trailing_comma and anything else gives
  // trailing_characters.
  if (byte == ',') {
    reader.consume();
    if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
    return reader.error(byte == ']' ? SyntaxCode::trailing_comma : SyntaxCode::trailing_characters);
  }
  return reader.error(byte == kEnd ? SyntaxCode::eof_while_parsing_list : SyntaxCode::trailing_characters);
}

MaybeError close_object(JsonTextReader& reader) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  switch (byte) {
    case '}':
      reader.consume();
      return std::nullopt;
    // A comma here can only follow an inner failure, because read_fields_by_key returns without
    // error only at '}'.
    case ',':
      return reader.error(SyntaxCode::trailing_comma);
    case kEnd:
      return reader.error(SyntaxCode::eof_while_parsing_object);
    default:
      return reader.error(SyntaxCode::trailing_characters);
  }
}

// The end of an array or object is looked for also after a failure inside it; that look only moves the
// position, at which a mapping error of this level is then placed.
MaybeError close(JsonTextReader& reader, MaybeError inside, MaybeError (*look_for_end)(JsonTextReader&)) {
  // look_for_end always runs, and its own result is dropped when inside already holds an error.
  MaybeError end = look_for_end(reader);
  if (!inside) return end;
  // Syntax errors and already-placed mapping errors, such as those from wrong_type, keep their own
  // position. Errors like missing or duplicate field get the position where the look for the end
  // stopped.
  if (!inside->position && inside->kind == JsonError::Kind::mapping) inside->position = reader.position();
  return inside;
}

template <typename ReadField>
MaybeError read_fields_in_order(JsonTextReader& reader, const StructShape& shape, ReadField& read_field) {
  bool first = true;
  for (std::size_t index = 0; index < shape.keys.size(); ++index) {
    bool more = false;
    if (MaybeError failure = next_element(reader, first, more)) return failure;
    // Fewer elements than fields: a record written as ["a", "b"] gives invalid length 2 with the
    // shape's length phrase. Extra elements are caught later by close_array.
    if (!more) return JsonError::mapping(invalid_length_text(index, shape.length_phrase));
    if (MaybeError failure = read_field(index)) return failure;
  }
  return std::nullopt;
}

template <typename ReadField>
MaybeError read_fields_by_key(JsonTextReader& reader, const StructShape& shape, ReadField& read_field) {
  std::array<bool, kMostFields> seen{};
  std::string key;
  bool first = true;
  for (;;) {
    bool more = false;
    if (MaybeError failure = next_key(reader, first, more)) return failure;
    if (!more) break;
    reader.consume();
    if (MaybeError failure = reader.read_string(key)) return failure;
    const auto known = std::find(shape.keys.begin(), shape.keys.end(), key);
    if (known == shape.keys.end()) {
      if (MaybeError failure = expect_colon(reader)) return failure;
      // The value under an unknown key is skipped and checked for form only.
      if (MaybeError failure = reader.skip_value()) return failure;
      continue;
    }
    const auto index = static_cast<std::size_t>(known - shape.keys.begin());
    // A repeated known key fails at once, before its value is read; repeated unknown keys pass.
    if (seen[index]) return JsonError::mapping(duplicate_field_text(key));
    seen[index] = true;
    if (MaybeError failure = expect_colon(reader)) return failure;
    if (MaybeError failure = read_field(index)) return failure;
  }
  // Only the first missing field, in key order, is reported.
  for (std::size_t index = 0; index < shape.keys.size(); ++index) {
    if (!seen[index]) return JsonError::mapping(missing_field_text(shape.keys[index]));
  }
  return std::nullopt;
}

// A record in its object form (fields by key) or its array form (fields in declared order).
template <typename ReadField>
MaybeError read_struct(JsonTextReader& reader, const StructShape& shape, ReadField read_field) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_value);
  if (byte == '[') {
    reader.consume();
    return close(reader, read_fields_in_order(reader, shape, read_field), close_array);
  }
  if (byte == '{') {
    reader.consume();
    return close(reader, read_fields_by_key(reader, shape, read_field), close_object);
  }
  // Any other value is read by wrong_type so that it can be named in the type error.
  return wrong_type(reader, shape.type_phrase);
}

MaybeError read_text(JsonTextReader& reader, std::string& text) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_value);
  if (byte != '"') return wrong_type(reader, kExpectedString);
  reader.consume();
  return reader.read_string(text);
}

MaybeError read_records(JsonTextReader& reader, std::vector<Record>& records) {
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return failure;
  if (byte == kEnd) return reader.error(SyntaxCode::eof_while_parsing_value);
  if (byte != '[') return wrong_type(reader, kExpectedSequence);
  reader.consume();
  const auto read_elements = [&]() -> MaybeError {
    bool first = true;
    for (;;) {
      bool more = false;
      if (MaybeError failure = next_element(reader, first, more)) return failure;
      if (!more) return std::nullopt;
      // Each element is read straight into a new last entry of records.
      if (MaybeError failure = read_record(reader, records.emplace_back())) return failure;
    }
  };
  return close(reader, read_elements(), close_array);
}

}  // namespace

MaybeError read_record(JsonTextReader& reader, Record& record) {
  return read_struct(reader, kRecordShape, [&](std::size_t index) {
    // The index order name, IP, delay has to match the order of kRecordShape's keys, because index
    // is a position in those keys.
    std::string* const fields[] = {&record.name, &record.IP, &record.delay};
    return read_text(reader, *fields[index]);
  });
}

MaybeError read_record_list(JsonTextReader& reader, RecordList& list) {
  // Every field index of the list shape reads into list.list, and a repeated key is stopped as a
  // duplicate by read_fields_by_key.
  return read_struct(reader, kRecordListShape, [&](std::size_t) { return read_records(reader, list.list); });
}

Result<RecordList> read_record_list_text(ByteSource& source) {
  JsonTextReader reader(source);
  RecordList list;
  if (MaybeError failure = read_record_list(reader, list)) return fail(error_text(*failure));
  int byte = 0;
  if (MaybeError failure = reader.skip_whitespace(byte)) return fail(error_text(*failure));
  // Only white space may follow the list; any other byte gives trailing_characters at its
  // position.
  if (byte != JsonTextReader::kEnd) return fail(error_text(reader.error(SyntaxCode::trailing_characters)));
  return list;
}

}  // namespace quorvane
