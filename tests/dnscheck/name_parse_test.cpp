#include "dnscheck/name_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::dnscheck {
namespace {

using Labels = std::vector<std::string>;

struct NameCase {
  std::string input;
  Labels labels = {};      // of the parsed name, when it parses
  std::string error = {};  // otherwise
  bool fully_qualified = false;
};

NameCase fails(std::string input, std::string error) { return {std::move(input), {}, std::move(error)}; }

TEST(NameRule, LabelsAndErrors) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  const std::string long_name =
      label63 + "." + label63 + "." + label63 + "." + label63 + ".abcd";  // 256 bytes
  // Labels of 63, 63, 63 and 61 characters: 253 characters, the longest name that fits a query.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const NameCase cases[] = {
      {"example.com", {"example", "com"}},
      {"Example.COM", {"example", "com"}},  // IDNA maps to lower case
      {"www.example.com.", {"www", "example", "com"}, "", true},
      {".", {}, "", true},
      {"", {}},  // a relative name without labels
      {"bücher.example", {"xn--bcher-kva", "example"}},
      {"BÜCHER.example", {"xn--bcher-kva", "example"}},
      {"faß.de", {"xn--fa-hia", "de"}},       // nontransitional: ß is kept
      {"Ａ.example", {"a", "example"}},       // full-width letters are mapped
      {"☃.example", {"xn--n3h", "example"}},  // symbols are valid under UTS #46, though not IDNA2008
      {"i❤.example", {"xn--i-7iq", "example"}},
      {"例子.测试", {"xn--fsqu00a", "xn--0zwm56d"}},
      // The full stops that mapping turns into "." end a label, as "." does.
      {"日本語。jp", {"xn--wgv71a119e", "jp"}},
      {"日本語．jp", {"xn--wgv71a119e", "jp"}},
      {"日本語｡jp", {"xn--wgv71a119e", "jp"}},
      {"ｅｘａｍｐｌｅ．ＣＯＭ", {"example", "com"}},
      {"例子。测试。", {"xn--fsqu00a", "xn--0zwm56d"}, "", true},
      {"www。example.com", {"www", "example", "com"}},
      {"。", {}, "", true},  // the root, as "." is
      {"*.example.com", {"*", "example", "com"}},
      {"1.2.3.4", {"1", "2", "3", "4"}},  // an address is just four numeric labels
      // "_" fails IDNA, and so does a label IDNA refuses for hyphens: the ASCII pass keeps case.
      {"_sip._TCP.Example.com", {"_sip", "_TCP", "Example", "com"}},
      {"ab--c.Example", {"ab--c", "Example"}},
      {"a\\.b.example", {"a.b", "example"}},       // an escaped dot stays inside its label
      {"A\\.b.bücher", {"a.b", "xn--bcher-kva"}},  // also beside an international label
      {"a\\。b.example", {"a.b", "example"}},      // and so does an escaped full stop
      {"\\065bc.example", {"5bc", "example"}},     // \065 is octal 53, "5"
      {name253, {label63, label63, label63, std::string(61, 'b')}},
      {name253 + ".", {label63, label63, label63, std::string(61, 'b')}, "", true},
      fails("a b.com", "unrecognized char:  "),
      fails("a\tb", "unrecognized char: \t"),
      fails("bad!label.a b", "Malformed label: bad!label"),  // labels are judged as they end
      fails("a..b", "Malformed label: "),
      fails("-ab.com", "Malformed label: -ab"),
      fails("\\-ab.com", "Malformed label: -ab"),  // an escaped hyphen is still a hyphen
      fails("2001:db8::1", "Malformed label: 2001:db8::1"),
      fails("a*.com", "Malformed label: a*"),
      fails("\\08", "illegal char: 8"),
      fails("\\0x", "unrecognized char: x"),
      fails("\\01x", "unrecognized char: x"),
      fails(label64 + ".com", "Label exceeds maximum length 63: 64"),
      // As ASCII: 2 + 62 bytes.
      fails("ü" + std::string(62, 'a') + ".com", "Label exceeds maximum length 63: 64"),
      fails(long_name, "labels exceed maximum length of 255"),
      fails("\xC2\xA0x", "unrecognized char: \xC2\xA0"),  // no-break space is white space
      // UTS #46 bidi rule B1 across labels: a name with a right-to-left label is a bidi name, whose
      // left-to-right labels must not begin with a digit.
      fails("0à.א", "Malformed label: 0à"),
      fails("0a.א", "Malformed label: א"),
      // 254 and 255 characters: 256 and 257 octets in a query.
      fails(name253 + "b", "name exceeds maximum length of 255 octets on the wire: 256"),
      fails(name253 + "bb", "name exceeds maximum length of 255 octets on the wire: 257"),
      fails(name253 + "b.", "name exceeds maximum length of 255 octets on the wire: 256"),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parse_name_relaxed(c.input);
    ASSERT_EQ(parsed.ok(), c.error.empty()) << (parsed.ok() ? parsed.value().text() : parsed.error());
    if (parsed.ok()) {
      EXPECT_EQ(parsed.value().labels, c.labels);
      EXPECT_EQ(parsed.value().fully_qualified, c.fully_qualified);
    } else {
      EXPECT_EQ(parsed.error(), c.error);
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
