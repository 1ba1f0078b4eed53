#pragma once
// One HTTP(S) GET through libcurl, with certificate verification always on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvane::updater {

struct HttpsGetRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  long max_redirects = 10;
  // Extra trust anchors for tests; the system's store is used when unset.
  std::optional<std::filesystem::path> ca_file;
  // Called for each piece of a 2xx body with the piece's length and the announced Content-Length.
  std::function<void(std::size_t, std::optional<std::uint64_t>)> on_piece;
};

struct HttpsGetResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// A failed transfer yields "Network error: <curl's message>"; any status is a response.
Result<HttpsGetResponse> https_get(const HttpsGetRequest& request);

// "404 Not Found": the code and its standard reason phrase.
std::string status_text(long status);

}  // namespace quorvane::updater
