/*
 * Answers one request from the asset set. The address is cut to its percent-decoded path, the
 * named asset or its first fallback is looked up, an HTML body is made lossy UTF-8, and the
 * content type and origin fill the response.
 */
#include "assets/asset_response.h"

#include "assets/content_type.h"
#include "assets/text_decoding.h"

namespace quorvane {
namespace {

// The path of an address: after "scheme://authority", before the first "?" or "#".
std::string_view request_path(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
    const auto path_start = address.find('/', scheme_end + 3);
    address = path_start == std::string_view::npos ? std::string_view{} : address.substr(path_start);
  }
  // A trailing slash is dropped, so "/docs/" asks for "docs" and can fall back to
  // "docs/index.html".
  if (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

struct Found {
  std::string name;
  std::string bytes;
};

std::optional<Found> find_with_fallbacks(const AssetSet& assets, const std::string& name,
                                         std::ostream& diagnostics) {
  if (auto bytes = assets.get("/" + name)) return Found{name, std::move(*bytes)};
  // Announced once, before any fallback is tried, even when all of them are missing.
  diagnostics << "Asset `" << name << "` not found; fallback to " << name << ".html\n";
  for (std::string candidate : {name + ".html", name + "/index.html", std::string("index.html")}) {
    if (auto bytes = assets.get("/" + candidate)) return Found{std::move(candidate), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<AssetResponse> answer_asset_request(const AssetSet& assets, std::string_view address,
                                                  std::string_view origin, std::ostream& diagnostics) {
  const std::string path = percent_decode(request_path(address));
  // Drops the path's leading "/"; an empty path asks for the entry page.
  const std::string name = path.empty() ? std::string("index.html") : path.substr(1);

  auto found = find_with_fallbacks(assets, name, diagnostics);
  if (!found) return std::nullopt;
  if (found->name.ends_with(".html")) found->bytes = utf8_lossy(found->bytes);

  AssetResponse response;
  // The type is judged from the asked name, not the fallback actually found, together with the
  // bytes.
  response.content_type = asset_content_type(name, found->bytes);
  response.allow_origin = std::string(origin);
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace quorvane
