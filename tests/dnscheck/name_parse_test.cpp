#include "dnscheck/name_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::dnscheck {
namespace {

struct NameCase {
  std::string input;
  std::string expected;  // the parsed name's text, or the error text
  bool ok;
  bool fully_qualified = false;
};

TEST(NameRule, TextsAndErrors) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  const std::string long_name =
      label63 + "." + label63 + "." + label63 + "." + label63 + ".abcd";  // 256 bytes
  const NameCase cases[] = {
      {"example.com", "example.com", true},
      {"Example.COM", "example.com", true},  // IDNA maps to lower case
      {"www.example.com.", "www.example.com.", true, true},
      {".", ".", true, true},
      {"", "", true},  // a relative name without labels
      {"bücher.example", "xn--bcher-kva.example", true},
      {"BÜCHER.example", "xn--bcher-kva.example", true},
      {"faß.de", "xn--fa-hia.de", true},  // nontransitional: ß is kept
      {"Ａ.example", "a.example", true},  // full-width letters are mapped
      {"☃.example", "xn--n3h.example", true},  // symbols are valid under UTS #46, though not IDNA2008
      {"i❤.example", "xn--i-7iq.example", true},
      {"例子.测试", "xn--fsqu00a.xn--0zwm56d", true},
      {"*.example.com", "*.example.com", true},
      {"1.2.3.4", "1.2.3.4", true},                              // an address is just four numeric labels
      {"_sip._TCP.Example.com", "_sip._TCP.Example.com", true},  // "_" fails IDNA; the ASCII pass keeps case
      {"ab--c.Example", "ab--c.Example", true},                  // so does a label IDNA refuses for hyphens
      {"a\\.b.example", "a.b.example", true},                    // an escaped dot stays inside its label
      {"\\065bc.example", "5bc.example", true},                  // \065 is octal 53, "5"
      {"a b.com", "unrecognized char:  ", false},
      {"a\tb", "unrecognized char: \t", false},
      {"bad!label.a b", "Malformed label: bad!label", false},  // labels are judged as they end
      {"a..b", "Malformed label: ", false},
      {"-ab.com", "Malformed label: -ab", false},
      {"2001:db8::1", "Malformed label: 2001:db8::1", false},
      {"a*.com", "Malformed label: a*", false},
      {"\\08", "illegal char: 8", false},
      {"\\0x", "unrecognized char: x", false},
      {"\\01x", "unrecognized char: x", false},
      {label64 + ".com", "Label exceeds maximum length 63: 64", false},
      {"ü" + std::string(62, 'a') + ".com", "Label exceeds maximum length 63: 64",
       false},  // as ASCII: 2 + 62 bytes
      {long_name, "labels exceed maximum length of 255", false},
      {"\xC2\xA0x", "unrecognized char: \xC2\xA0", false},  // no-break space is white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parse_name_relaxed(c.input);
    ASSERT_EQ(parsed.ok(), c.ok) << (parsed.ok() ? parsed.value().text() : parsed.error());
    if (c.ok) {
      EXPECT_EQ(parsed.value().text(), c.expected);
      EXPECT_EQ(parsed.value().fully_qualified, c.fully_qualified);
    } else {
      EXPECT_EQ(parsed.error(), c.expected);
    }
  }
}

TEST(NameRule, LabelsKeepEscapedDotsAndRootHasNone) {
  const auto escaped = parse_name_relaxed("a\\.b.example");
  ASSERT_TRUE(escaped.ok());
  ASSERT_EQ(escaped.value().labels.size(), 2u);
  EXPECT_EQ(escaped.value().labels[0], "a.b");
  EXPECT_TRUE(parse_name_relaxed(".").value().labels.empty());
  EXPECT_TRUE(parse_name_relaxed("").value().labels.empty());
}

}  // namespace
}  // namespace quorvane::dnscheck
