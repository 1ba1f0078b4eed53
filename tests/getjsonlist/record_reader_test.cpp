/*
 * Drives read_record_list_text over in-memory byte sources and compares each outcome as one
 * string: "ok" with the decoded records, or the full error text. expect_cases runs every input
 * twice, once from a source that hands over all bytes at once and once from TrickleByteSource,
 * which gives one byte per read, so a result that changed with refill boundaries would fail. Error
 * texts carry a line and a column, and the cases pin down where each kind of error is reported,
 * both in kept records and in skipped members. FailingByteSource checks that a read error comes
 * through as its own text.
 */
#include "getjsonlist/record_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Hands out one byte per read, so every byte of the input sits at a refill boundary.
class TrickleByteSource final : public ByteSource {
 public:
  explicit TrickleByteSource(std::string_view bytes) : bytes_(bytes) {}
  // Only the first element of the caller's buffer is offered, so each call moves at most one byte
  // out of the wrapped source, however large a buffer the reader asks to fill.
  Result<std::size_t> read(std::span<char> buffer) override { return bytes_.read(buffer.first(1)); }

 private:
  MemoryByteSource bytes_;
};

// Fails its first read after the good bytes, as a disk error would.
class FailingByteSource final : public ByteSource {
 public:
  // good holds the bytes served before the failure; text is the error returned once they are used
  // up.
  FailingByteSource(std::string_view good, std::string text) : good_(good), text_(std::move(text)) {}
  Result<std::size_t> read(std::span<char> buffer) override {
    auto count = good_.read(buffer);
    // A zero count means the good bytes are exhausted. From then on reads fail with text_, so the
    // reader gets an error where it would otherwise have seen end of input.
    if (count.value() == 0) return fail(text_);
    return count;
  }

 private:
  MemoryByteSource good_;
  std::string text_;
};

// Flattens a result into one comparable string: the error text unchanged, or "ok" followed by "
// [name|IP|delay]" for each record in order, so an empty list gives just "ok".
std::string outcome(const Result<RecordList>& result) {
  if (!result) return result.error();
  std::string text = "ok";
  for (const Record& r : result.value().list) text += " [" + r.name + "|" + r.IP + "|" + r.delay + "]";
  return text;
}

struct Case {
  std::string input;
  std::string expected;  // "ok" and the records, or the whole error text
};

// Each case is read once with the whole input available and once a byte at a time. The second
// failure message names the trickle pass, so a failure shows which pass differed.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    MemoryByteSource whole(c.input);
    EXPECT_EQ(outcome(read_record_list_text(whole)), c.expected) << c.input;
    TrickleByteSource trickle(c.input);
    EXPECT_EQ(outcome(read_record_list_text(trickle)), c.expected) << "one byte per read: " << c.input;
  }
}

TEST(ReadRecordList, AcceptsTheObjectAndArrayForms) {
  expect_cases({
      {R"({"list":[]})", "ok"},
      {"{\"list\":[]}\r\n", "ok"},
      {" \t\r\n{ \"list\" : [ ] }\n", "ok"},
      {R"([[]])", "ok"},
      {R"([[["a","192.0.2.1","5"]]])", "ok [a|192.0.2.1|5]"},
      {R"({"list":[{"delay":"c","IP":"b","name":"a"},["d","e",""]]})", "ok [a|b|c] [d|e|]"},
      {R"({"list":[{"name":"a","IP":"b","delay":"c","note":[1,{"x":null}]}]})", "ok [a|b|c]"},
      {R"({"x":1e400,"list":[],"y":[-0.5E+3,true,false,null,"\uDC00",{"":{}}]})", "ok"},
      {"{\"x\":\"\xff\",\"list\":[]}", "ok"},
      {R"({"list":[["\"\\\/\b\f\n\r\t\u00e9\u4e2d","\uD83D\uDE00",""]]})",
       "ok [\"\\/\b\f\n\r\t\xc3\xa9\xe4\xb8\xad|\xf0\x9f\x98\x80|]"},
      {"{\"list\":[[\"caf\xc3\xa9\",\"\xf0\x9f\x98\x80\",\"\xe4\xb8\xad\"]]}",
       "ok [caf\xc3\xa9|\xf0\x9f\x98\x80|\xe4\xb8\xad]"},
  });
}

// A mapping error carries the position of the last byte read when it was found. Columns count
// bytes from 1 and a newline resets them to 0, while a lone CR counts as an ordinary column. A
// number ends only when the next byte is read, so in {"list":5   } the error is at column 10, the
// first space. A missing field is reported at the record's closing brace, a duplicate field at the
// colon after its second key, and a short array at its closing bracket.
TEST(ReadRecordList, ReportsMappingErrorsWhereTheyShow) {
  // Columns count bytes, not characters: in the é case the two-byte é puts the value 1 at column
  // 28, and the closing brace that ends it at column 29. -0 and anything with a fraction or
  // exponent are reported as floating point. Integers outside both 64-bit ranges become floating
  // point, and underflow gives 0.0, even with a huge negative exponent. A record array with a
  // fourth element fails as trailing characters at that element rather than as a length error.
  expect_cases({
      {"{\"list\":\n5\n}", "invalid type: integer `5`, expected a sequence at line 3 column 0"},
      {"{\r\n\"list\":5}", "invalid type: integer `5`, expected a sequence at line 2 column 9"},
      {"{\"list\":\r5}", "invalid type: integer `5`, expected a sequence at line 1 column 11"},
      {"{\"list\":[{\"name\":\"\xc3\xa9\",\"IP\":1}]}",
       "invalid type: integer `1`, expected a string at line 1 column 29"},
      {R"({"list":[{"name":"a","IP":"192.0.2.1"}]})", "missing field `delay` at line 1 column 38"},
      {R"({"list":[{"name":"a","ip":"b","delay":"c"}]})", "missing field `IP` at line 1 column 42"},
      {R"({"list":[{"IP":"b","delay":"c"}]})", "missing field `name` at line 1 column 31"},
      {R"({"list":[{}]})", "missing field `name` at line 1 column 11"},
      {R"({})", "missing field `list` at line 1 column 2"},
      {R"({"list":[],"list":[]})", "duplicate field `list` at line 1 column 18"},
      {"{\"list\":[],\"list\" \n :[]}", "duplicate field `list` at line 2 column 2"},
      {R"({"list":[{"name":"a","name":5}]})", "duplicate field `name` at line 1 column 28"},
      {R"({"list":[{"name":"a","IP":"b","delay":12}]})",
       "invalid type: integer `12`, expected a string at line 1 column 41"},
      {R"({"list":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"list":["x"]})", R"(invalid type: string "x", expected struct Record at line 1 column 12)"},
      {R"({"list":[["a",[],"c"]]})", "invalid type: sequence, expected a string at line 1 column 15"},
      {R"({"list":5   })", "invalid type: integer `5`, expected a sequence at line 1 column 10"},
      {R"({"list":true})", "invalid type: boolean `true`, expected a sequence at line 1 column 12"},
      {R"({"list":false})", "invalid type: boolean `false`, expected a sequence at line 1 column 13"},
      {R"({"list":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"list":"a\"b\t"})", R"(invalid type: string "a\"b\t", expected a sequence at line 1 column 16)"},
      {R"({"list":-0})", "invalid type: floating point `-0.0`, expected a sequence at line 1 column 11"},
      {R"({"list":1.5e3})", "invalid type: floating point `1500.0`, expected a sequence at line 1 column 14"},
      {R"({"list":-9223372036854775808})",
       "invalid type: integer `-9223372036854775808`, expected a sequence at line 1 column 29"},
      {R"({"list":18446744073709551615})",
       "invalid type: integer `18446744073709551615`, expected a sequence at line 1 column 29"},
      {R"({"list":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected a sequence at line 1 column 29"},
      {R"({"list":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected a sequence at line 1 column 29"},
      {R"({"list":0.1e-400})", "invalid type: floating point `0.0`, expected a sequence at line 1 column 17"},
      {R"({"list":0e99999999999})",
       "invalid type: floating point `0.0`, expected a sequence at line 1 column 22"},
      {R"({"list":1e-99999999999})",
       "invalid type: floating point `0.0`, expected a sequence at line 1 column 23"},
      {R"(5)", "invalid type: integer `5`, expected struct RecordList at line 1 column 1"},
      {R"("list")", R"(invalid type: string "list", expected struct RecordList at line 1 column 6)"},
      {R"([])", "invalid length 0, expected struct RecordList with 1 element at line 1 column 2"},
      {R"({"list":[["a","b"]]})",
       "invalid length 2, expected struct Record with 3 elements at line 1 column 18"},
      {R"({"list":[[] []]})", "invalid length 0, expected struct Record with 3 elements at line 1 column 11"},
      {R"({"list":[["a","b","c","d"]]})", "trailing characters at line 1 column 23"},
      {R"([[],1])", "trailing characters at line 1 column 5"},
      {R"([[],])", "trailing comma at line 1 column 5"},
  });
}

TEST(ReadRecordList, ReportsSyntaxErrorsAtTheByteWhereTheyShow) {
  expect_cases({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xef\xbb\xbf{\"list\":[]}", "expected value at line 1 column 1"},
      {"\xff\xfe{", "expected value at line 1 column 1"},
      {"\xfe\xff", "expected value at line 1 column 1"},
      {"x", "expected value at line 1 column 1"},
      {R"({"list":[]}{"list":[]})", "trailing characters at line 1 column 12"},
      {R"({"list":[]} x)", "trailing characters at line 1 column 13"},
      {R"({"list":[],})", "trailing comma at line 1 column 12"},
      {R"({"list":[],"x":1,})", "trailing comma at line 1 column 18"},
      {R"({,})", "key must be a string at line 1 column 2"},
      {R"({5:1})", "key must be a string at line 1 column 2"},
      {R"({"list":[],5})", "key must be a string at line 1 column 12"},
      {R"({"list" 5})", "expected `:` at line 1 column 9"},
      {R"({"list":[] "x":1})", "expected `,` or `}` at line 1 column 12"},
      {R"({"list":[["a","b","c"] 5]})", "expected `,` or `]` at line 1 column 24"},
      {R"({"list":[,]})", "expected value at line 1 column 10"},
      {R"({"list":[["a",,"c"]]})", "expected value at line 1 column 15"},
      {R"({"list":[["a","b","c"],]})", "trailing comma at line 1 column 24"},
      {R"({"list")", "EOF while parsing an object at line 1 column 7"},
      {R"({"list":)", "EOF while parsing a value at line 1 column 8"},
      {R"({"list":[])", "EOF while parsing an object at line 1 column 10"},
      {R"({"list":[],)", "EOF while parsing a value at line 1 column 11"},
      {R"({"list":[],"x")", "EOF while parsing an object at line 1 column 14"},
      {R"({"list":[)", "EOF while parsing a list at line 1 column 9"},
      {R"({"list":[["a",)", "EOF while parsing a value at line 1 column 14"},
      {R"({"list":[["a","b","c")", "EOF while parsing a list at line 1 column 21"},
      {R"({"list":[["a","b","c",)", "trailing characters at line 1 column 22"},
      {R"({"list":[["a","b","c"])", "EOF while parsing a list at line 1 column 22"},
      {R"({"list":[["a","b","c"],)", "EOF while parsing a value at line 1 column 23"},
      {R"({"list":[["abc)", "EOF while parsing a string at line 1 column 14"},
      {R"({"list":[["a\)", "EOF while parsing a string at line 1 column 13"},
      {R"({"list":[["\u12)", "EOF while parsing a string at line 1 column 15"},
      {R"({"list":[["\uD800)", "EOF while parsing a string at line 1 column 17"},
      {R"({"list":[{"name":tru}]})", "expected ident at line 1 column 21"},
      {R"({"list":nul)", "EOF while parsing a value at line 1 column 11"},
      {R"({"list":1.)", "EOF while parsing a value at line 1 column 10"},
      {R"({"list":1.})", "invalid number at line 1 column 11"},
      {R"({"list":-)", "EOF while parsing a value at line 1 column 9"},
      {R"({"list":-x})", "invalid number at line 1 column 10"},
      {R"({"list":01})", "invalid number at line 1 column 10"},
      {R"({"list":1e})", "invalid number at line 1 column 11"},
      {R"({"list":1e+)", "EOF while parsing a value at line 1 column 11"},
      {R"({"list":[1e400]})", "number out of range at line 1 column 15"},
      {R"({"list":1e99999999999})", "number out of range at line 1 column 20"},
      {R"({"list":[["a\x","b","c"]]})", "invalid escape at line 1 column 14"},
      {R"({"list":[["\u12G4","b","c"]]})", "invalid escape at line 1 column 16"},
      {R"({"list":[["\uDC00","b","c"]]})", "lone leading surrogate in hex escape at line 1 column 17"},
      {R"({"list":[["\uD800\u0041","b","c"]]})", "lone leading surrogate in hex escape at line 1 column 23"},
      {R"({"list":[["\uD800\uD800","b","c"]]})", "lone leading surrogate in hex escape at line 1 column 23"},
      {R"({"list":[["\uD800x","b","c"]]})", "unexpected end of hex escape at line 1 column 18"},
      {R"({"list":[["\uD800\n","b","c"]]})", "unexpected end of hex escape at line 1 column 19"},
      {"{\"list\":[[\"a\tb\"]]}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
      {"{\"list\":[{\"name\":\"a\nb\"}]}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"list\":[{\"name\":\"\xff\",\"IP\":\"a\",\"delay\":\"b\"}]}",
       "invalid unicode code point at line 1 column 20"},
      {"{\"\xff\":1,\"list\":[]}", "invalid unicode code point at line 1 column 4"},
      {"{\"list\":[[\"\xc0\x80\"]]}", "invalid unicode code point at line 1 column 14"},
      {"{\"list\":[[\"\xed\xa0\x80\"]]}", "invalid unicode code point at line 1 column 15"},
      {"{\"list\":[[\"\xf4\x90\x80\x80\"]]}", "invalid unicode code point at line 1 column 16"},
      {"{\"list\":[\"\xe9\"]}", "invalid unicode code point at line 1 column 12"},
  });
}

// Skipped members are not decoded, but their syntax is still checked. Brackets, commas, colons,
// numbers, literals, escapes and control characters inside them fail with the same kinds of error
// as in kept values. One difference shows here: a skipped number cut off by the end of input, as
// in {"x":1., is reported as an invalid number at column 7, its last byte, where a kept value
// gives an end-of-input error.
TEST(ReadRecordList, ChecksSkippedValuesForFormOnly) {
  expect_cases({
      {R"({"x":[1,],"list":[]})", "expected value at line 1 column 9"},
      {R"({"x":[,1],"list":[]})", "expected value at line 1 column 7"},
      {R"({"x":{"a":1,},"list":[]})", "key must be a string at line 1 column 13"},
      {R"({"x":{,},"list":[]})", "key must be a string at line 1 column 7"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":{"a":}})", "expected value at line 1 column 11"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":[1}})", "expected `,` or `]` at line 1 column 8"},
      {R"({"x":{"a":1 "b"}})", "expected `,` or `}` at line 1 column 13"},
      {R"({"x":[[[)", "EOF while parsing a list at line 1 column 8"},
      {R"({"x":[1,)", "EOF while parsing a value at line 1 column 8"},
      {R"({"x":{)", "EOF while parsing an object at line 1 column 6"},
      {R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
      {R"({"x":{"a":)", "EOF while parsing a value at line 1 column 10"},
      {R"({"x":{"a":1,)", "EOF while parsing an object at line 1 column 12"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      {R"({"x":1e})", "invalid number at line 1 column 8"},
      {R"({"x":1.)", "invalid number at line 1 column 7"},
      {R"({"x":nul})", "expected ident at line 1 column 9"},
      {R"({"x":"\uZZZZ"})", "invalid escape at line 1 column 9"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {"{\"x\":\"\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {R"({"x":"abc)", "EOF while parsing a string at line 1 column 9"},
  });
}

// None of these depths hits a nesting limit: a million brackets opened and closed, and 100,000
// objects each wrapping the next, are skipped, and the list after them is still read. These large
// inputs are read from the whole-input source only.
TEST(ReadRecordList, SkipsDeepNestingWithoutTheCallStack) {
  for (const std::size_t depth : {std::size_t{10'000}, std::size_t{1'000'000}}) {
    const std::string input = "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"list\":[]}";
    MemoryByteSource source(input);
    EXPECT_EQ(outcome(read_record_list_text(source)), "ok") << depth;
  }
  std::string deep_objects;
  for (int i = 0; i < 100'000; ++i) deep_objects += "{\"a\":";
  deep_objects += "[]" + std::string(100'000, '}');
  const std::string input = "{\"x\":" + deep_objects + ",\"list\":[]}";
  MemoryByteSource mixed(input);
  EXPECT_EQ(outcome(read_record_list_text(mixed)), "ok");

  // An unclosed run is still caught: the five bytes of {"x": plus a million brackets put the end
  // of input at column 1000005.
  const std::string unclosed = "{\"x\":" + std::string(1'000'000, '[');
  MemoryByteSource open_ended(unclosed);
  EXPECT_EQ(outcome(read_record_list_text(open_ended)), "EOF while parsing a list at line 1 column 1000005");
}

// The source's error text comes back unchanged, with no line or column added. This holds whether
// the failure comes at the first read or in the middle of a record.
TEST(ReadRecordList, ReadFailureGivesTheSystemTextAlone) {
  for (const std::string_view good : {std::string_view(""), std::string_view(R"({"list":[{"name":"a")")}) {
    FailingByteSource source(good, "Input/output error (os error 5)");
    EXPECT_EQ(outcome(read_record_list_text(source)), "Input/output error (os error 5)") << good;
  }
}

}  // namespace
}  // namespace quorvane
