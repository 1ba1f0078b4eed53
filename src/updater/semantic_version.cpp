/*
 * Parses semantic versions by cutting off build metadata at the first '+', then the pre-release at
 * the first '-' of what remains, then requiring exactly three dot-separated numbers. text() writes
 * the parts back out, and compare orders two versions by precedence. Failures are message strings
 * carried in Result rather than exceptions.
 */
#include "updater/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace quorvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Accepts only digits, with no leading zero except "0" itself, within u64 range: "007" fails, and
// "18446744073709551616" fails in from_chars.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (!all_digits(part))
    return fail("invalid " + std::string(what) + " number: \"" + std::string(part) + "\"");
  if (part.size() > 1 && part[0] == '0') {
    return fail("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size()) {
    return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
  }
  return value;
}

// Always returns at least one part: "" gives one empty part, "1..2" gives "1", "" and "2", and a
// trailing separator gives a trailing empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Each dot-separated identifier must be non-empty and made of [0-9A-Za-z-]. For example, "1.0.0-"
// fails on its empty segment. With `numeric_rules` (pre-release only), an all-digit identifier may
// not start with 0, while build metadata allows "001".
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what,
                                                   bool numeric_rules) {
  std::vector<std::string> identifiers;
  for (std::string_view id : split(text, '.')) {
    if (id.empty()) return fail("empty identifier segment in " + std::string(what));
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return fail("unexpected character in " + std::string(what) + " \"" + std::string(text) + "\"");
    }
    if (numeric_rules && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    }
    identifiers.emplace_back(id);
  }
  return identifiers;
}

// Two numeric identifiers compare by value through length first, so "9" < "10". A numeric
// identifier ranks below an alphanumeric one. Any other pair compares by bytes, so "alpha" <
// "beta".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_numeric = all_digits(a);
  bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so length orders
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion version;
  std::string_view core = text;
  // Build metadata is validated as identifiers but stored verbatim. Only the first '+' splits, so
  // in "1.0.0+a+b" the second '+' fails as a character.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), "build metadata", false);
    if (!build) return fail(build.error());
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  // The dash is looked for only after the build part is removed, so in "1.0.0+x-y" the '-' belongs
  // to the build.
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto prerelease = parse_identifiers(core.substr(dash + 1), "pre-release", true);
    if (!prerelease) return fail(prerelease.error());
    version.prerelease = std::move(prerelease).value();
    core = core.substr(0, dash);
  }
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) {
    return fail("unexpected end of input while parsing version \"" + std::string(text) +
                "\", expected MAJOR.MINOR.PATCH");
  }
  static constexpr std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    if (!number) return fail(number.error());
    *fields[i] = number.value();
  }
  return version;
}

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Pre-release identifiers are rejoined as "-a.b"; the build string is appended exactly as it was
  // parsed.
  for (std::size_t i = 0; i < prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + prerelease[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // If either side has no pre-release: both empty means equal, and a release ranks above its
  // pre-release, so 1.0.0 > 1.0.0-alpha.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return b.prerelease.size() == a.prerelease.size() ? std::strong_ordering::equal
           : a.prerelease.empty()                     ? std::strong_ordering::greater
                                                      : std::strong_ordering::less;
  }
  std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  }
  // When all shared identifiers are equal, the longer list ranks higher: 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace quorvane::updater
