#include "dnscheck/name_parse.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/utf8.h"

namespace quorvane::dnscheck {
namespace {

constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMaxNameBytes = 255;

enum class LabelMode { idna, ascii };

// One code point of UTF-8 text; bytes that are not UTF-8 come out one at a time as U+FFFD.
struct CodePoint {
  char32_t value;
  std::string_view bytes;
};

CodePoint next_code_point(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  char32_t value = decode_utf8(text, pos);
  if (value == kInvalidUtf8) value = 0xFFFD;
  return {value, text.substr(start, pos - start)};
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Result<std::string> ascii_label(const std::string& label) {
  if (label.size() > kMaxLabelBytes) {
    return fail("Label exceeds maximum length 63: " + std::to_string(label.size()));
  }
  if (label == "*") return label;
  bool ok = !label.empty();
  for (std::size_t i = 0; ok && i < label.size(); ++i) {
    const char c = label[i];
    ok = is_ascii_alnum(c) || c == '.' || c == '_' || (i == 0 ? c == '*' : c == '-');
  }
  if (!ok) return fail("Malformed label: " + label);
  return label;
}

// UTS #46 ToASCII, nontransitional, with the STD3 rules and the hyphen, bidi and joiner checks. The
// label goes through the name form, so a mapped full stop ("。") or an escaped "." in it stays a dot,
// which the ASCII label test allows.
std::optional<std::string> idna_to_ascii(const std::string& label) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                          UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::string ascii(label.size() * 4 + 16, '\0');
  for (int round = 0; round < 2; ++round) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), label.data(), static_cast<int32_t>(label.size()),
                                                  ascii.data(), static_cast<int32_t>(ascii.size()), &info,
                                                  &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      ascii.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || info.errors != 0) return std::nullopt;
    ascii.resize(static_cast<std::size_t>(length));
    return ascii;
  }
  return std::nullopt;
}

Result<std::string> to_label(const std::string& raw, LabelMode mode) {
  if (mode == LabelMode::ascii || raw == "*") return ascii_label(raw);
  const auto ascii = idna_to_ascii(raw);
  if (!ascii) return fail("invalid international label");  // dropped: the ASCII pass reports
  return ascii_label(*ascii);
}

std::string char_error(std::string_view prefix, std::string_view bytes) {
  return std::string(prefix) + std::string(bytes);
}

Result<DnsName> parse(std::string_view text, LabelMode mode) {
  DnsName name;
  if (text == ".") {
    name.fully_qualified = true;
    return name;
  }
  std::string label;
  std::size_t total = 0;
  auto finish_label = [&]() -> std::optional<Failure> {
    auto converted = to_label(label, mode);
    if (!converted) return fail(converted.error());
    total += converted.value().size();
    if (total > kMaxNameBytes) return fail("labels exceed maximum length of 255");
    name.labels.push_back(std::move(converted).value());
    label.clear();
    return std::nullopt;
  };

  // Escapes: "\c" gives c, "\DDD" the character of octal code DDD.
  int escape_digits = -1;  // -1: not in an escape; 0..2: digits read so far
  std::uint32_t escape_value = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const CodePoint point = next_code_point(text, pos);
    const char32_t c = point.value;
    if (escape_digits < 0) {
      if (c == '.') {
        if (auto failure = finish_label()) return *failure;
      } else if (c == '\\') {
        escape_digits = 0;
        escape_value = 0;
      } else if (is_control(c) || is_white_space(c)) {
        return fail(char_error("unrecognized char: ", point.bytes));
      } else {
        label += point.bytes;
      }
      continue;
    }
    if (!is_digit(c)) {
      if (escape_digits > 0) return fail(char_error("unrecognized char: ", point.bytes));
      label += point.bytes;
      escape_digits = -1;
      continue;
    }
    if (c > '7') return fail(char_error("illegal char: ", point.bytes));
    escape_value = escape_value * 8 + (c - '0');
    if (++escape_digits == 3) {
      append_utf8(label, escape_value);
      escape_digits = -1;
    }
  }
  if (!label.empty()) {
    if (auto failure = finish_label()) return *failure;
  }
  name.fully_qualified = !text.empty() && text.back() == '.';
  return name;
}

}  // namespace

Result<DnsName> parse_name_ascii(std::string_view text) { return parse(text, LabelMode::ascii); }

Result<DnsName> parse_name_relaxed(std::string_view text) {
  auto international = parse(text, LabelMode::idna);
  if (international) return international;
  return parse_name_ascii(text);
}

}  // namespace quorvane::dnscheck
