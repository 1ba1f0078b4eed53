#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Bytes as UTF-8 text: every ill-formed sequence (its maximal prefix) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%" and two hex digits become that byte; a "%" without them stays as it is. Result as utf8_lossy.
std::string percent_decode(std::string_view text);

}  // namespace quorvane
