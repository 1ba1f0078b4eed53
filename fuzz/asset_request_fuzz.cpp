// Any request address against a small embedded set, and any bytes to type: no crash, no leak; an answer
// is always one of the set's entries (HTML ones as UTF-8) with a content type and the origin; decoded
// texts are UTF-8.
//
// Input: the request address, a line feed, then the bytes whose content type is asked for under the
// address taken as a name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_response.h"
#include "assets/content_type.h"
#include "assets/text_decoding.h"
#include "common/utf8.h"

namespace {

using namespace quorvane;

constexpr std::string_view kOrigin = "quorvane://localhost";

// Every body an answer may have.
std::vector<std::string> possible_bodies(const AssetSet& assets) {
  std::vector<std::string> bodies;
  for (const auto& entry : embedded_asset_entries()) {
    const auto bytes = assets.get(entry.key);
    if (!bytes) std::abort();
    bodies.push_back(entry.key.ends_with(".html") ? utf8_lossy(*bytes) : *bytes);
  }
  return bodies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AssetSet assets(embedded_asset_entries());
  static const std::vector<std::string> bodies = possible_bodies(assets);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view address = input.substr(0, input.find('\n'));
  const std::string_view bytes = input.substr(std::min(input.size(), address.size() + 1));

  std::ostringstream diagnostics;
  const auto response = answer_asset_request(assets, address, kOrigin, diagnostics);
  // The set has an entry page, so every request has an answer.
  if (!response || response->status != 200 || response->allow_origin != kOrigin) std::abort();
  if (response->content_type.empty()) std::abort();
  if (std::find(bodies.begin(), bodies.end(), response->body) == bodies.end()) std::abort();
  const std::string lines = diagnostics.str();
  if (!lines.empty() && (!lines.starts_with("Asset `") || !lines.ends_with(".html\n"))) std::abort();

  if (asset_content_type(address, bytes).empty()) std::abort();
  if (!is_valid_utf8(utf8_lossy(bytes)) || !is_valid_utf8(percent_decode(address))) std::abort();
  return 0;
}
