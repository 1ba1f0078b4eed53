/*
 * Tests parse_semantic_version and compare under semantic versioning precedence. Numeric fields
 * compare as numbers, and a pre-release ranks below its release. Pre-release identifiers compare
 * field by field with numbers below words. Build metadata is ignored for ordering but kept in
 * text().
 */
#include "updater/semantic_version.h"

#include <gtest/gtest.h>

namespace quorvane::updater {
namespace {

struct OrderCase {
  const char* lower;
  const char* higher;
};

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each pair is checked in both directions; for example, 1.2.9 is lower than 1.2.10 because 9 is
  // less than 10 as numbers, not as text.
  const OrderCase cases[] = {
      {"1.2.3", "1.2.4"},
      {"1.2.3", "1.3.0"},
      {"1.2.3", "2.0.0"},
      {"1.2.9", "1.2.10"},
      {"1.9.0", "1.10.0"},
      {"1.2.4-alpha", "1.2.4"},
      {"1.2.4-alpha", "1.2.4-alpha.1"},
      {"1.2.4-alpha.1", "1.2.4-alpha.beta"},
      {"1.2.4-beta.2", "1.2.4-beta.11"},
      {"1.2.4-beta.11", "1.2.4-rc.1"},
      {"1.2.4-1", "1.2.4-a"},
  };
  for (const auto& c : cases) {
    auto lower = parse_semantic_version(c.lower);
    auto higher = parse_semantic_version(c.higher);
    ASSERT_TRUE(lower && higher) << c.lower << " " << c.higher;
    EXPECT_EQ(compare(lower.value(), higher.value()), std::strong_ordering::less)
        << c.lower << " < " << c.higher;
    EXPECT_EQ(compare(higher.value(), lower.value()), std::strong_ordering::greater)
        << c.higher << " > " << c.lower;
  }
}

TEST(SemanticVersion, BuildMetadataDoesNotCount) {
  auto a = parse_semantic_version("1.2.3+build.7");
  auto b = parse_semantic_version("1.2.3");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare(a.value(), b.value()), std::strong_ordering::equal);
  EXPECT_EQ(a.value().text(), "1.2.3+build.7");
}

TEST(SemanticVersion, RefusesWhatIsNoVersion) {
  // The refused texts include leading zeros, empty identifiers, a "v" prefix, a leading space and
  // a twenty-digit major number.
  for (const char* text : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", " 1.2.3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace quorvane::updater
