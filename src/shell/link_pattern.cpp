/*
 * Compiles the link pattern once into a GRegex. allows matches an address against it; an
 * unanchored pattern matches anywhere in the address.
 */
#include "shell/link_pattern.h"

#include <string>

namespace quorvane {

Result<LinkPattern> LinkPattern::compile(std::string_view pattern) {
  GError* error = nullptr;
  // GRegex compiles in UTF-8 mode with Unicode properties (PCRE2_UCP) unless told otherwise.
  GRegex* regex = g_regex_new(std::string(pattern).c_str(), G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, &error);
  if (regex == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return fail(std::move(text));
  }
  return LinkPattern(regex);
}

bool LinkPattern::allows(std::string_view address) const {
  const std::string text(address);
  // Invalid UTF-8 is refused before matching, since the regex runs in UTF-8 mode.
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return false;
  return g_regex_match(regex_.get(), text.c_str(), G_REGEX_MATCH_DEFAULT, nullptr);
}

}  // namespace quorvane
