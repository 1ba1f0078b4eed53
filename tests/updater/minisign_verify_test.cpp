/*
 * Tests verify_minisign, which checks a package's bytes against a base64-encoded minisign
 * signature file and a base64 public key. It returns success or an error text naming what failed.
 * The fixture's MinisignKey signs the package file in prehashed or legacy form. The helpers decode
 * a signature, read or replace one of its lines and encode it again, so single fields can be
 * altered.
 */
#include "updater/minisign_verify.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "update_fixture.h"

namespace quorvane::updater {
namespace {

using namespace testing;

// Decodes standard base64 into a buffer as long as the input, which is always enough, then trims
// it to the decoded length; a decode failure fails the test.
std::string decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                              text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  out.resize(length);
  return out;
}

// Replaces line `index` of a decoded signature file and encodes it again.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  // Finds the line's start by skipping index newlines, then replaces everything up to the next
  // newline, keeping that newline.
  std::string text = decode(signature);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  text.replace(start, text.find('\n', start) - start, line);
  return base64(text);
}

std::string line_of(const std::string& signature, std::size_t index) {
  std::string text = decode(signature);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

class MinisignVerify : public ::testing::Test {
 protected:
  MinisignVerify() : key(folder.path() / "key"), other_key(folder.path() / "other") {
    write_file(package_file, "PK\x03\x04 a package of some bytes");
    package = read_file(package_file);
  }

  Result<SignatureVerified> verify(const std::string& signature, const std::string& public_key) {
    return verify_minisign(package, public_key, signature);
  }

  TempFolder folder;
  MinisignKey key;
  MinisignKey other_key;
  std::filesystem::path package_file = folder.path() / "package.zip";
  std::vector<std::uint8_t> package;
};

TEST_F(MinisignVerify, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    std::string signature = key.sign(package_file, legacy);
    // The first two decoded bytes of the signature line name the algorithm: "ED" for prehashed,
    // "Ed" for legacy.
    EXPECT_EQ(decode(line_of(signature, 1)).substr(0, 2), legacy ? "Ed" : "ED");
    auto verified = verify(signature, key.public_key_base64());
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(MinisignVerify, RefusesWhatDoesNotHold) {
  std::string good = key.sign(package_file);
  std::string legacy = key.sign(package_file, true);
  std::string raw_line = decode(line_of(good, 1));
  std::string wrong_id = raw_line;
  // Flipping the low bit of byte 2 alters the key id, which follows the two algorithm bytes, and
  // leaves the signature bytes intact.
  wrong_id[2] = static_cast<char>(wrong_id[2] ^ 1);

  struct Case {
    const char* name;
    std::string signature;
    std::string public_key;
    std::vector<std::uint8_t> package;
    const char* error;
  };
  std::vector<std::uint8_t> changed = package;
  // One flipped bit in the last byte breaks both signature kinds.
  changed.back() = static_cast<std::uint8_t>(changed.back() ^ 1);
  // Each case alters one input and pins the exact error text. The global-signature case borrows
  // that line from the legacy signature, which was computed over different bytes.
  const Case cases[] = {
      {"another key", other_key.sign(package_file), key.public_key_base64(), package,
       "Verify signature error: the signature was made with another key than the public key"},
      {"changed package", good, key.public_key_base64(), changed,
       "Verify signature error: the signature does not match the package"},
      {"changed package, legacy", legacy, key.public_key_base64(), changed,
       "Verify signature error: the signature does not match the package"},
      {"bad key id", with_line(good, 1, base64(wrong_id)), key.public_key_base64(), package,
       "Verify signature error: the signature was made with another key than the public key"},
      {"trusted comment changed", with_line(good, 2, "trusted comment: something else"),
       key.public_key_base64(), package,
       "Verify signature error: the trusted comment's global signature does not match"},
      {"global signature changed", with_line(good, 3, line_of(legacy, 3)), key.public_key_base64(), package,
       "Verify signature error: the trusted comment's global signature does not match"},
      {"signature not base64", "not base64!", key.public_key_base64(), package,
       "Signature decoding error: the signature is not valid base64"},
      {"signature of three lines", base64("untrusted comment: x\nRUQ=\ntrusted comment: y\n"),
       key.public_key_base64(), package,
       "Signature decoding error: the signature is not a minisign signature"},
      {"key not minisign", good, base64("hello\nworld\n"), package,
       "Signature decoding error: the public key is not a minisign public key"},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(c.package, c.public_key, c.signature);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST_F(MinisignVerify, AcceptsWrappedBase64) {
  std::string signature = key.sign(package_file);
  std::string wrapped;
  // Splits the base64 text into 76-character lines; verification must still pass, so line breaks
  // inside the base64 are tolerated.
  for (std::size_t i = 0; i < signature.size(); i += 76) wrapped += signature.substr(i, 76) + "\n";
  auto verified = verify(wrapped, key.public_key_base64());
  EXPECT_TRUE(verified) << verified.error();
}

}  // namespace
}  // namespace quorvane::updater
