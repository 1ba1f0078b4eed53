#pragma once
// Answering one web-view request for the application's own origin from the asset set.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "assets/asset_set.h"

namespace quorvane {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string allow_origin;  // "Access-Control-Allow-Origin"; no content-security policy is sent
  std::string body;
};

// `address` is the whole request URI ("quorvane://localhost/assets/x.js?v=1"). A missing name falls back
// to name.html, name/index.html and index.html; the first fallback is announced on `diagnostics`.
// Nothing when even the entry page is missing.
std::optional<AssetResponse> answer_asset_request(const AssetSet& assets, std::string_view address,
                                                  std::string_view origin, std::ostream& diagnostics);

}  // namespace quorvane
