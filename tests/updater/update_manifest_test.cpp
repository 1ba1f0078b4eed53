/*
 * Checks parse_update_manifest on sample texts for the linux-x86_64 platform: the flat form with
 * url and signature at the top, the form whose `platforms` object supplies them, a table of broken
 * bodies whose exact error texts are compared, and date spellings that must all be accepted. Each
 * test calls the parser directly and reads the value only after checking success.
 */
#include "updater/update_manifest.h"

#include <gtest/gtest.h>

namespace quorvane::updater {
namespace {

// The cases below depend on this being the platform key looked up in `platforms`.
constexpr const char* key = "linux-x86_64";

TEST(UpdateManifest, ReadsTheFlatForm) {
  // The version text "vv1.3.0" must come back as "1.3.0", a pub_date with fractional seconds and
  // an offset must parse, and the unknown field `extra` must not cause a failure.
  auto manifest = parse_update_manifest(
      R"({"version":"vv1.3.0","notes":"Fixes","pub_date":"2026-12-15T19:30:00.25+08:00","url":"https://h/p.zip",
          "signature":"c2ln","with_elevated_task":true,"extra":1})",
      key);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest.value().version.text(), "1.3.0");
  EXPECT_EQ(manifest.value().notes, "Fixes");
  EXPECT_EQ(manifest.value().url, "https://h/p.zip");
  EXPECT_EQ(manifest.value().signature, "c2ln");
  EXPECT_TRUE(manifest.value().with_elevated_task);
}

TEST(UpdateManifest, TakesThisPlatformsEntryAndNameForVersion) {
  // With `platforms` present, url and signature come from this platform's entry and the top-level
  // url is not used; `name` gives the version when `version` is absent, and missing notes and
  // with_elevated_task read as empty and false.
  auto manifest = parse_update_manifest(
      R"({"name":"1.2.4","url":"https://flat/ignored","platforms":{
            "windows-x86_64":{"url":"https://h/win.zip","signature":"d2lu"},
            "linux-x86_64":{"url":"https://h/linux.zip","signature":"bGlu"}}})",
      key);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest.value().version.text(), "1.2.4");
  EXPECT_EQ(manifest.value().url, "https://h/linux.zip");
  EXPECT_EQ(manifest.value().signature, "bGlu");
  EXPECT_FALSE(manifest.value().notes);
  EXPECT_FALSE(manifest.value().with_elevated_task);
}

// One body that must be rejected and the exact text it must produce.
struct Broken {
  const char* body;
  const char* error;
};

TEST(UpdateManifest, ExplainsWhatBreaksTheRules) {
  // A platform entry lacking signature fails like the flat form; 30 February fails on its day, and
  // a space-separated time with no offset fails on the offset hour.
  const Broken cases[] = {
      {R"({"version":"1.2.4","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
      {R"({"version":"1.2.4","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.2.4","url":"u"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"1.2.4","platforms":{"linux-x86_64":{"url":"u"}}})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.2.4","pub_date":"2026-02-30T00:00:00Z","url":"u","signature":"s"})",
       "invalid value for `pub_date`: the 'day' component could not be parsed"},
      {R"({"version":"1.2.4","pub_date":"2026-12-15 19:30:00","url":"u","signature":"s"})",
       "invalid value for `pub_date`: the 'offset hour' component could not be parsed"},
      {R"({"version":"one","url":"u","signature":"s"})",
       "Unable to compare version: unexpected end of input while parsing version \"one\", expected "
       "MAJOR.MINOR.PATCH"},
      {R"({"url":"u","signature":"s"})", "the `version` field was not set on the updater response"},
      {R"(<html>)", "the update manifest is not valid JSON"},
  };
  for (const auto& c : cases) {
    auto manifest = parse_update_manifest(c.body, key);
    // ASSERT_FALSE stops at the first body that parses, before error() would be read from a
    // success.
    ASSERT_FALSE(manifest) << c.body;
    EXPECT_EQ(manifest.error(), c.error) << c.body;
  }
}

TEST(UpdateManifest, AcceptsRfc3339Dates) {
  // Lower-case t and z, a space for T, second 60 on a leap day, nine fractional digits and an
  // offset of +14:00 must all parse.
  for (const char* date : {"2026-12-15T19:30:00Z", "2024-02-29t23:59:60z", "2026-01-01 00:00:00-05:30",
                           "2026-12-15T19:30:00.123456789+14:00"}) {
    std::string body =
        std::string(R"({"version":"1.2.4","url":"u","signature":"s","pub_date":")") + date + "\"}";
    auto manifest = parse_update_manifest(body, key);
    // error() is read only when parsing failed, hence the conditional.
    EXPECT_TRUE(manifest) << date << ": " << (manifest ? "" : manifest.error());
  }
}

}  // namespace
}  // namespace quorvane::updater
