#pragma once
// Verifies a package against a minisign signature with a minisign public key.
// Both arrive as base64 of the files that the minisign tool writes.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"

namespace quorvane::updater {

struct SignatureVerified {};

// Errors start with "Signature decoding error: " (a malformed key or signature) or
// "Verify signature error: " (the key id, the package signature or the global signature does not hold).
Result<SignatureVerified> verify_minisign(std::span<const std::uint8_t> package,
                                          std::string_view public_key_base64,
                                          std::string_view signature_base64);

}  // namespace quorvane::updater
