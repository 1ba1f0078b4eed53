#include "dnscheck/name_parse.h"

#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace quorvane::dnscheck {
namespace {

constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMaxNameBytes = 255;

// One character of the text with its escape resolved: "\c" gives c, "\DDD" the character of octal code
// DDD. Bytes that are not UTF-8 come out one at a time as U+FFFD.
struct Token {
  char32_t value;
  std::string_view bytes;  // UTF-8; valid while the token is handed on
  bool escaped;
};

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c); }
bool is_ldh(char32_t c) { return is_ascii_alnum(c) || c == '-'; }

// Calls `on_token` for each character of `text` until it gives a failure; a malformed escape, a control
// character or white space fails at once.
template <typename OnToken>
std::optional<Failure> for_each_token(std::string_view text, OnToken&& on_token) {
  int escape_digits = -1;  // -1: not in an escape; 0..2: digits read so far
  char32_t escape_value = 0;
  std::string decoded_escape;  // the UTF-8 of a "\DDD" escape
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = decode_utf8(text, pos);
    if (c == kInvalidUtf8) c = 0xFFFD;
    const std::string_view bytes = text.substr(start, pos - start);
    std::optional<Token> token;
    if (escape_digits < 0) {
      if (c == '\\') {
        escape_digits = 0;
        escape_value = 0;
      } else if (is_control(c) || is_white_space(c)) {
        return fail("unrecognized char: " + std::string(bytes));
      } else {
        token = Token{c, bytes, false};
      }
    } else if (!is_digit(c)) {
      if (escape_digits > 0) return fail("unrecognized char: " + std::string(bytes));
      token = Token{c, bytes, true};
      escape_digits = -1;
    } else if (c > '7') {
      return fail("illegal char: " + std::string(bytes));
    } else {
      escape_value = escape_value * 8 + (c - '0');
      if (++escape_digits == 3) {
        decoded_escape.clear();
        append_utf8(decoded_escape, escape_value);
        token = Token{escape_value, decoded_escape, true};
        escape_digits = -1;
      }
    }
    if (token) {
      if (auto failure = on_token(*token)) return failure;
    }
  }
  return std::nullopt;
}

Result<std::string> ascii_label(const std::string& label) {
  if (label.size() > kMaxLabelBytes) {
    return fail("Label exceeds maximum length 63: " + std::to_string(label.size()));
  }
  if (label == "*") return label;
  bool ok = !label.empty();
  for (std::size_t i = 0; ok && i < label.size(); ++i) {
    const char c = label[i];
    ok = is_ascii_alnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
         (i == 0 ? c == '*' : c == '-');
  }
  if (!ok) return fail("Malformed label: " + label);
  return label;
}

// Gathers the labels of a name, each through the ASCII label test, and keeps the name within the limits.
class NameBuilder {
 public:
  std::optional<Failure> add(const std::string& label) {
    auto checked = ascii_label(label);
    if (!checked) return fail(checked.error());
    name_.labels.push_back(std::move(checked).value());
    if (name_.label_bytes() > kMaxNameBytes) return fail("labels exceed maximum length of 255");
    return std::nullopt;
  }

  // Beyond the labels' bytes, a query spends a length octet on each label and one on the root; a name
  // that would not fit is refused before anything is sent.
  Result<DnsName> finish(bool fully_qualified) {
    name_.fully_qualified = fully_qualified;
    if (name_.wire_length() > kMaxWireLength) {
      return fail("name exceeds maximum length of 255 octets on the wire: " +
                  std::to_string(name_.wire_length()));
    }
    return std::move(name_);
  }

 private:
  DnsName name_;
};

// UTS #46 ToASCII of a whole name, nontransitional, with the STD3 rules and the hyphen, bidi and joiner
// checks; nothing when ICU reports any error.
std::optional<std::string> idna_to_ascii(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                          UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::string ascii(text.size() * 4 + 16, '\0');
  for (int round = 0; round < 2; ++round) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), text.data(), static_cast<int32_t>(text.size()), ascii.data(),
                               static_cast<int32_t>(ascii.size()), &info, &status);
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

// UTS #46 maps a few full stops ("。", "．", "｡") to "."; unescaped, they end a label as "." does.
bool is_label_separator(char32_t c) {
  if (c < 0x80) return c == '.';
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* uts46 = unorm2_getInstance(nullptr, "uts46", UNORM2_COMPOSE, &status);
  if (U_FAILURE(status)) return false;
  std::array<UChar, 2> source{};
  int32_t length = 0;
  UBool unencodable = false;
  U16_APPEND(source.data(), length, 2, static_cast<UChar32>(c), unencodable);
  if (unencodable) return false;
  std::array<UChar, 4> mapped{};
  const int32_t mapped_length = unorm2_normalize(uts46, source.data(), length, mapped.data(), 4, &status);
  return U_SUCCESS(status) && mapped_length == 1 && mapped[0] == u'.';
}

struct RawLabel {
  std::string text;      // escapes resolved
  bool escaped = false;  // holds an escaped character that is not a letter, digit or hyphen
};

// The internationalised pass. ICU gets the whole name, so the bidi rule holds across labels; a label
// that holds an escaped character is converted once more alone, so that the character stays in it.
Result<DnsName> parse_international(std::string_view text) {
  std::vector<RawLabel> labels(1);
  std::string whole;  // the name as ICU judges it
  bool ends_in_separator = false;
  auto failure = for_each_token(text, [&](const Token& token) -> std::optional<Failure> {
    ends_in_separator = !token.escaped && is_label_separator(token.value);
    if (ends_in_separator) {
      labels.emplace_back();
      whole += token.bytes;
    } else if (token.escaped) {
      // ICU sees an escaped letter, digit or hyphen as itself and any other escaped character (an
      // escaped "." above all) as a letter, which neither ends a label nor changes how the name around
      // it is judged.
      const bool plain = is_ldh(token.value);
      labels.back().text += token.bytes;
      labels.back().escaped |= !plain;
      whole += plain ? static_cast<char>(token.value) : 'a';
    } else {
      labels.back().text += token.bytes;
      whole += token.bytes;
    }
    return std::nullopt;
  });
  if (failure) return *failure;
  if (ends_in_separator) labels.pop_back();
  // The empty text, or a full stop alone: the root, as "." is.
  if (labels.size() == 1 && labels[0].text.empty()) return DnsName{{}, ends_in_separator};

  const auto ascii = idna_to_ascii(whole);
  if (!ascii) return fail("invalid international name");  // dropped: the ASCII pass reports
  std::vector<std::string> converted;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = ascii->find('.', start);
    converted.push_back(ascii->substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (ends_in_separator) converted.pop_back();
  if (converted.size() != labels.size()) return fail("invalid international name");

  NameBuilder name;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].escaped) {
      // An escaped "." comes back as a dot inside the label, which the ASCII label test allows.
      const auto alone = idna_to_ascii(labels[i].text);
      if (!alone) return fail("invalid international label");
      converted[i] = *alone;
    }
    if (auto bad = name.add(converted[i])) return *bad;
  }
  return name.finish(ends_in_separator);
}

}  // namespace

Result<DnsName> parse_name_ascii(std::string_view text) {
  if (text == ".") return DnsName{{}, true};
  NameBuilder name;
  std::string label;
  bool ends_in_dot = false;
  auto failure = for_each_token(text, [&](const Token& token) -> std::optional<Failure> {
    ends_in_dot = !token.escaped && token.value == '.';
    if (!ends_in_dot) {
      label += token.bytes;
      return std::nullopt;
    }
    auto bad = name.add(label);
    label.clear();
    return bad;
  });
  if (failure) return *failure;
  if (!label.empty()) {
    if (auto bad = name.add(label)) return *bad;
  }
  return name.finish(ends_in_dot);
}

Result<DnsName> parse_name_relaxed(std::string_view text) {
  if (text == ".") return DnsName{{}, true};
  auto international = parse_international(text);
  if (international) return international;
  return parse_name_ascii(text);
}

}  // namespace quorvane::dnscheck
