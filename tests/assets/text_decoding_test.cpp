/*
 * Tests utf8_lossy, which puts one U+FFFD in place of each maximal ill-formed prefix. It also
 * tests percent_decode, which decodes only '%' followed by two hex digits of either case and
 * leaves everything else as it is. A decoded byte that is not valid UTF-8 comes out as R.
 */
#include "assets/text_decoding.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::string_view_literals;
constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPrefix) {
  // Splitting "\xE2\x82" "A" keeps the A from being read as part of the hex escape. A surrogate
  // (ED A0 80), an overlong form (C0 AF) and F4 90 above the range get one mark per byte, because
  // none of them starts a valid prefix.
  const std::pair<std::string_view, std::string> cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // 中 and an emoji stay
      {"a\xC3", std::string("a") + std::string(R)},                   // cut at the end
      {"\xE2\x82" "A", std::string(R) + "A"},                         // one mark for the cut prefix
      {"\xED\xA0\x80", std::string(R) + std::string(R) + std::string(R)},  // surrogate
      {"\xC0\xAF", std::string(R) + std::string(R)},                       // overlong
      {"\xF4\x90\x80\x80", std::string(R) + R.data() + R.data() + R.data()},  // above U+10FFFF
      {"\x80x", std::string(R) + "x"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_lossy(bytes), text);
}

TEST(PercentDecode, DecodesHexPairsOnly) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"/%69ndex.html", "/index.html"},
      {"/%e4%B8%ad.txt", "/\xE4\xB8\xAD.txt"},
      {"/a%20b", "/a b"},
      {"/100%", "/100%"},
      {"/%zz%4", "/%zz%4"},
      {"/%FF", std::string("/") + std::string(R)},
  };
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

}  // namespace
}  // namespace quorvane
