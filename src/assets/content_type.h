#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The media type of an asset: by the bytes' signature first (unless `name` ends in ".svg"), else by the
// extension of `name` (the text after its last "."; a name without "." counts as its own extension).
std::string asset_content_type(std::string_view name, std::string_view bytes);

}  // namespace quorvane
