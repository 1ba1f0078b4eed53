// Any manifest body: no crash, no leak; a manifest that is read has a version that writes and reads
// back as itself and orders consistently against the running version, and a date that holds the date
// rule.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/rfc3339.h"
#include "updater/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::updater;
  static const SemanticVersion running = parse_semantic_version("1.2.3").value();
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto manifest = parse_update_manifest(body, "linux-x86_64");
  if (!manifest) {
    if (manifest.error().empty()) std::abort();
    return 0;
  }
  const SemanticVersion& version = manifest.value().version;
  const auto again = parse_semantic_version(version.text());
  if (!again || again.value().text() != version.text() || compare(again.value(), version) != 0) std::abort();
  const auto order = compare(version, running);
  const auto reverse = compare(running, version);
  if ((order < 0) != (reverse > 0) || (order == 0) != (reverse == 0)) std::abort();
  if (manifest.value().pub_date && !check_rfc3339(*manifest.value().pub_date)) std::abort();
  return 0;
}
