/*
 * Checks how answer_asset_request and AssetSet serve the embedded assets, comparing each body with
 * a fixture file read from QUORVANE_FIXTURE_DIR. A parameter table covers the root with and
 * without a slash, query and fragment stripping, percent decoding, fallbacks to the entry page
 * with their diagnostic line, and types that only the file signature gives. Separate tests cover
 * an entry that does not decompress, a set without an entry page, a recorded size that does not
 * match, and exact key lookup.
 */
#include "assets/asset_response.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr std::string_view kOrigin = "quorvane://localhost";

std::string fixture_file(const std::string& relative) {
  // Read in binary so the bytes match the served body exactly. A file that cannot be opened gives
  // an empty string, and the body comparison then fails.
  std::ifstream in(std::string(QUORVANE_FIXTURE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
  std::string_view address;
  std::string_view served_file;  // below the fixture folder
  std::string_view content_type;
  // The exact text expected on the diagnostics stream, which is empty when the asset is found
  // directly.
  std::string_view diagnostics;
};

// Makes gtest name a failing case by its address instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.address; }

class AssetRequest : public testing::TestWithParam<Case> {};

TEST_P(AssetRequest, AnswersWithEntryTypeAndFallbackLine) {
  const Case& c = GetParam();
  const AssetSet assets(embedded_asset_entries());
  std::ostringstream diagnostics;

  // The origin is passed in and expected back unchanged as allow_origin.
  const auto response = answer_asset_request(assets, c.address, kOrigin, diagnostics);

  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, fixture_file(std::string(c.served_file)));
  EXPECT_EQ(response->content_type, c.content_type);
  EXPECT_EQ(response->allow_origin, kOrigin);
  EXPECT_EQ(diagnostics.str(), c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, AssetRequest,
    testing::Values(
        Case{"quorvane://localhost/", "index.html", "text/html", ""},
        Case{"quorvane://localhost", "index.html", "text/html", ""},
        Case{"quorvane://localhost/index.html", "index.html", "text/html", ""},
        Case{"quorvane://localhost/settings", "index.html", "text/html",
             "Asset `settings` not found; fallback to settings.html\n"},
        Case{"quorvane://localhost/settings/", "index.html", "text/html",
             "Asset `settings` not found; fallback to settings.html\n"},
        Case{"quorvane://localhost/guide", "guide.html", "text/html",
             "Asset `guide` not found; fallback to guide.html\n"},
        Case{"quorvane://localhost/docs", "docs/index.html", "text/html",
             "Asset `docs` not found; fallback to docs.html\n"},
        Case{"quorvane://localhost/assets/main.js?v=3#top", "assets/main.js", "text/javascript", ""},
        Case{"quorvane://localhost/assets/main.js#x?y", "assets/main.js", "text/javascript", ""},
        Case{"quorvane://localhost/%69ndex.html", "index.html", "text/html", ""},
        Case{"quorvane://localhost/assets%2Fmain%2ejs", "assets/main.js", "text/javascript", ""},
        // A missing picture named .svg gets the entry page's bytes, typed by the name alone.
        Case{"quorvane://localhost/vite.svg", "index.html", "image/svg+xml",
             "Asset `vite.svg` not found; fallback to vite.svg.html\n"},
        // Neither "png" nor "ttf" is a known extension: only the signature gives these types.
        Case{"quorvane://localhost/assets/logo.png", "assets/logo.png", "image/png", ""},
        Case{"quorvane://localhost/assets/Font.ttf", "assets/Font.ttf", "application/font-sfnt", ""}));

TEST(AssetRequest, EntryThatDoesNotDecompressFallsBackToTheEntryPage) {
  // The bytes are only required not to decompress.
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
  std::vector<AssetEntry> entries(embedded_asset_entries().begin(), embedded_asset_entries().end());
  entries.push_back({"/assets/broken.js", garbage, 64});
  // Puts the appended entry into key order with the others before the set is built.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  const AssetSet assets(entries);
  std::ostringstream diagnostics;

  // get finds nothing, yet the request still answers with the entry page and a fallback line.
  EXPECT_FALSE(assets.get("/assets/broken.js").has_value());
  const auto response = answer_asset_request(assets, "quorvane://localhost/assets/broken.js", kOrigin, diagnostics);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->body, fixture_file("index.html"));
  EXPECT_EQ(diagnostics.str(), "Asset `assets/broken.js` not found; fallback to assets/broken.js.html\n");
}

TEST(AssetRequest, FailsWithoutAnEntryPage) {
  // Without index.html even the root has nothing to fall back to, so no response comes back.
  const AssetSet empty({});
  std::ostringstream diagnostics;
  EXPECT_FALSE(answer_asset_request(empty, "quorvane://localhost/", kOrigin, diagnostics).has_value());
}

TEST(AssetSet, EntryOfAnotherSizeThanRecordedCountsAsMissing) {
  std::vector<AssetEntry> entries(embedded_asset_entries().begin(), embedded_asset_entries().end());
  // Only main.js gets one byte added to its recorded size, so index.html still has to be found.
  for (auto& entry : entries) entry.size += entry.key == "/assets/main.js" ? 1 : 0;
  const AssetSet assets(entries);
  EXPECT_FALSE(assets.get("/assets/main.js").has_value());
  EXPECT_TRUE(assets.get("/index.html").has_value());
}

TEST(AssetSet, LookupIsExact) {
  const AssetSet assets(embedded_asset_entries());
  EXPECT_TRUE(assets.get("/assets/main.js").has_value());
  // The near misses drop the leading slash, cut the name short, add a trailing slash, or change
  // the letter case; get matches none of them.
  for (std::string_view near_miss : {"assets/main.js", "/assets/main.j", "/assets/main.js/", "/ASSETS/main.js"}) {
    EXPECT_FALSE(assets.get(near_miss).has_value()) << near_miss;
  }
}

}  // namespace
}  // namespace quorvane
