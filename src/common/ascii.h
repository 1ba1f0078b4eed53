#pragma once
// ASCII letter case, for the keywords and names that compare without regard to it (DNS labels, file
// extensions); bytes outside A-Z are left as they are, whatever the locale.

#include <algorithm>
#include <string_view>

namespace quorvane {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace quorvane
