/*
 * Table test for asset_content_type: a recognized signature in the bytes decides first, then the
 * name's extension, and text/html is the result when neither matches. The HTML signature allows
 * leading whitespace, but a tag only counts if its name ends there. A name ending in .svg skips
 * the signature entirely.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::string_view_literals;

struct Case {
  // The sv literals matter for bytes holding "\x00": a plain literal converted to string_view
  // would stop at the first NUL.
  std::string_view name, bytes, type;
};

TEST(AssetContentType, SignatureFirstThenExtension) {
  // Extensions are matched case-sensitively, and a name with no '.' is looked up as a whole, so
  // "js" counts as JavaScript while "README" falls through to text/html.
  const Case cases[] = {
      {"a.css", "body{}", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.csv", "a,b", "text/csv"},
      {"a.txt", "plain", "text/plain"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.bin", "x", "application/octet-stream"},
      {"a.woff3", "x", "text/html"},       // unknown extension
      {"README", "x", "text/html"},        // no "." at all
      {"js", "x", "text/javascript"},      // ...the whole name counts as the extension
      {"A.CSS", "x", "text/html"},         // extensions are matched exactly
      {"a.js", "  \n<!DOCTYPE html><html>", "text/html"},  // the signature wins over the extension
      {"a.js", "<script>x</script>", "text/html"},
      {"a.js", "<body>", "text/html"},
      {"a.js", "<bodyx>", "text/javascript"},              // not a tag
      {"a.txt", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
      {"a.dat", "\x00\x01\x00\x00\x00\x0a"sv, "application/font-sfnt"},
      {"a.dat", "wOF2...."sv, "application/font-woff"},
      {"a.dat", "GIF89a.."sv, "image/gif"},
      {"a.dat", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"a.dat", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, "image/webp"},
      {"a.svg", "<!doctype html><p>", "image/svg+xml"},       // .svg names skip the signature
      {"a.svg", "\x89PNG\r\n\x1A\n"sv, "image/svg+xml"},
  };
  for (const auto& c : cases) {
    // The failure message names both the name and the bytes, since several cases share a name.
    EXPECT_EQ(asset_content_type(c.name, c.bytes), c.type) << c.name << " / " << c.bytes;
  }
}

}  // namespace
}  // namespace quorvane
