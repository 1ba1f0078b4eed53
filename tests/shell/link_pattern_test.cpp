#include "shell/link_pattern.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

namespace quorvane {
namespace {

TEST(LinkPattern, CompiledInPatternOpensOnlyWhatItShould) {
  const auto pattern = LinkPattern::compile(make_app_config().link_pattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();

  const std::pair<std::string_view, bool> cases[] = {
      {"mailto:a", false},  // one word character and nothing after it
      {"mailto:ab", true},
      {"tel:1", false},
      {"tel:+4930123", false},  // "+" is no word character
      {"tel:030123", true},
      {"https://example.org/", true},
      {"http://a/", true},
      {"https://-example.org/", false},  // host must start with a letter, digit or underscore
      {"https://_x.org/", true},
      {"https://", false},
      {"https://例子.测试/", true},      // letters of every script count
      {"https://пример.рф/", true},
      {"https://١٢٣.example/", true},    // Arabic-Indic digits
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org/", false},  // the pattern is case-sensitive
      {" https://example.org/", false},  // anchored at the start
      {"https://example.org\n", true},   // anchored at the start only
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(pattern.value().allows(address), allowed) << address;
  }
}

TEST(LinkPattern, InvalidPatternIsAnError) {
  const auto pattern = LinkPattern::compile("^((mailto");
  ASSERT_FALSE(pattern.ok());
  EXPECT_FALSE(pattern.error().empty());
}

}  // namespace
}  // namespace quorvane
