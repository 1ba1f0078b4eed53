// A minisign public key is "untrusted comment: ...\n" then base64 of "Ed" + key id (8) + Ed25519 key (32).
// A signature file has four lines: an untrusted comment, base64 of algorithm (2) + key id (8) +
// signature (64), "trusted comment: <text>", and base64 of the global signature (64) made over the
// signature bytes followed by the trusted comment text. Algorithm "Ed" signs the package itself,
// "ED" its BLAKE2b-512 digest.
#include "updater/minisign_verify.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {
namespace {

// The length of the key id that ties a signature to its public key; both decoded blobs carry it
// right after the two algorithm bytes.
constexpr std::size_t key_id_size = 8;

struct PublicKey {
  std::array<std::uint8_t, key_id_size> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  // Set when the algorithm is "ED", so the package must be hashed before the Ed25519 check.
  bool prehashed = false;
  std::array<std::uint8_t, key_id_size> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  // The text after "trusted comment: " on the third line; the global signature covers it.
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

Failure decoding(std::string_view cause) { return fail("Signature decoding error: " + std::string(cause)); }
Failure verifying(std::string_view cause) { return fail("Verify signature error: " + std::string(cause)); }

// Line breaks inside and white space around the text are allowed, as base64 tools wrap their output.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  constexpr std::string_view blank = " \t\r\n";
  text.remove_prefix(std::min(text.find_first_not_of(blank), text.size()));
  // For an all-blank text the prefix removal has already left it empty, so find_last_not_of gives
  // npos, npos + 1 wraps to 0 and nothing more is removed.
  text.remove_suffix(text.size() - (text.find_last_not_of(blank) + 1));
  // Every 4 characters decode to at most 3 bytes, and the 3 spare bytes cover a partial group: 56
  // characters allow 45 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // "\r\n" characters are ignored wherever they appear, and end must reach the text's end, so any
  // trailing character that is not base64 rejects the whole text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits on '\n' and drops one '\r' before it, so "a\r\nb\n" gives "a" and "b". A final line break
// adds no empty line, and empty text gives no lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The key and the signature arrive as base64 of whole files, so this outer layer is undone before
// their lines can be read.
Result<std::string> decoded_text(std::string_view base64, std::string_view what) {
  auto bytes = base64_decode(base64);
  if (!bytes) return decoding(std::string(what) + " is not valid base64");
  return std::string(bytes->begin(), bytes->end());
}

Result<PublicKey> parse_public_key(std::string_view base64) {
  auto text = decoded_text(base64, "the public key");
  if (!text) return fail(text.error());
  auto lines = lines_of(text.value());
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment: ")) {
    return decoding("the public key is not a minisign public key");
  }
  auto bytes = base64_decode(lines[1]);
  // 2 algorithm bytes, 8 key-id bytes and the 32-byte key make 42 bytes; any other length is
  // rejected.
  if (!bytes || bytes->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES) {
    return decoding("the public key line is malformed");
  }
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return decoding("the public key algorithm is not supported");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, key_id_size, key.key_id.begin());
  std::copy_n(bytes->begin() + 2 + key_id_size, key.key.size(), key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view base64) {
  auto text = decoded_text(base64, "the signature");
  if (!text) return fail(text.error());
  auto lines = lines_of(text.value());
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment: ") ||
      !lines[2].starts_with(trusted_prefix)) {
    return decoding("the signature is not a minisign signature");
  }
  auto bytes = base64_decode(lines[1]);
  // Here the blob must be 2 + 8 + 64 = 74 bytes.
  if (!bytes || bytes->size() != 2 + key_id_size + crypto_sign_BYTES) {
    return decoding("the signature line is malformed");
  }
  Signature signature;
  // Only "Ed" and "ED" pass, and the second byte decides whether the package is hashed first.
  if ((*bytes)[0] != 'E') return decoding("the signature algorithm is not supported");
  if ((*bytes)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*bytes)[1] != 'd') {
    return decoding("the signature algorithm is not supported");
  }
  std::copy_n(bytes->begin() + 2, key_id_size, signature.key_id.begin());
  std::copy_n(bytes->begin() + 2 + key_id_size, crypto_sign_BYTES, signature.signature.begin());
  // Only the text after the prefix is kept, and lines_of has already dropped any '\r', so the
  // global message does not depend on the file's line endings.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return decoding("the global signature is malformed");
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

bool ed25519_holds(const std::array<std::uint8_t, crypto_sign_BYTES>& signature,
                   std::span<const std::uint8_t> message, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

Result<SignatureVerified> verify_minisign(std::span<const std::uint8_t> package,
                                          std::string_view public_key_base64,
                                          std::string_view signature_base64) {
  // sodium_init returns -1 on failure and 1 when already started, so only a negative value stops
  // verification, and calling it on every verification is harmless.
  if (sodium_init() < 0) return verifying("the cryptography library could not start");
  auto key = parse_public_key(public_key_base64);
  if (!key) return fail(key.error());
  auto signature = parse_signature(signature_base64);
  if (!signature) return fail(signature.error());

  if (signature.value().key_id != key.value().key_id) {
    return verifying("the signature was made with another key than the public key");
  }
  bool holds = false;
  if (signature.value().prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so the digest is the full BLAKE2b-512 output, and the
    // Ed25519 signature is checked over those 64 bytes instead of the package.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
    holds = ed25519_holds(signature.value().signature, digest, key.value());
  } else {
    holds = ed25519_holds(signature.value().signature, package, key.value());
  }
  if (!holds) return verifying("the signature does not match the package");

  // The global message is the 64 signature bytes followed by the trusted comment, so changing the
  // comment, or moving it to another signature, makes this check fail.
  std::vector<std::uint8_t> global_message(signature.value().signature.begin(),
                                           signature.value().signature.end());
  global_message.insert(global_message.end(), signature.value().trusted_comment.begin(),
                        signature.value().trusted_comment.end());
  if (!ed25519_holds(signature.value().global_signature, global_message, key.value())) {
    return verifying("the trusted comment's global signature does not match");
  }
  return SignatureVerified{};
}

}  // namespace quorvane::updater
