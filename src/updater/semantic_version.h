#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence order.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorvane::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // ignored by the order

  std::string text() const;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: build metadata does not count; a prerelease sorts before its release.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quorvane::updater
