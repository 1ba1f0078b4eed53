#pragma once
// The update server's manifest, reduced to what this platform needs.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/semantic_version.h"

namespace quorvane::updater {

struct UpdateManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
  bool with_elevated_task = false;
};

// `platform_key` is e.g. "linux-x86_64"; it is looked up when the manifest has "platforms".
Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform_key);

}  // namespace quorvane::updater
