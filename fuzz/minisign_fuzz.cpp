// Any signature file and package against a fixed public key, and any public-key file: no crash, no
// leak; errors say which kind they are; a signature holds only for the one package the key's secret
// half signed (the secret half was thrown away after signing the seeds).
//
// Input: the signature file as text, a NUL byte, then the package. The signature file goes in as its
// base64 (as the manifest carries it) and also as it is (then it is the base64 text itself); the same
// text also serves as a public-key file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "updater/minisign_verify.h"

namespace {

using namespace quorvane;
using namespace quorvane::updater;

constexpr std::string_view kPublicKey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTQ2MTNCODdGNTM5M0Q1ClJXVFZrMU4vdUJOR0RxVHZPWEhkaFowMG96Ni8xYjcwZERaYkhSdXM2OTdSWndnR21COWZLdk01Cg==";
constexpr std::string_view kSignedPackage = "PK\x03\x04 a package of some bytes";

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

void check(const Result<SignatureVerified>& verified, std::span<const std::uint8_t> package) {
  if (verified) {
    const std::string_view signed_bytes(reinterpret_cast<const char*>(package.data()), package.size());
    if (signed_bytes != kSignedPackage) std::abort();
    return;
  }
  const std::string& error = verified.error();
  if (!error.starts_with("Signature decoding error: ") && !error.starts_with("Verify signature error: "))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = std::min(input.find('\0'), input.size());
  const std::string_view file = input.substr(0, end);
  const std::span<const std::uint8_t> package(data + std::min(end + 1, size), size - std::min(end + 1, size));
  const std::string encoded = base64(file);

  check(verify_minisign(package, kPublicKey, encoded), package);
  check(verify_minisign(package, kPublicKey, file), package);
  // The same text as a public key (no text is both a key and a signature file, so this never holds).
  if (verify_minisign(package, encoded, encoded)) std::abort();
  return 0;
}
