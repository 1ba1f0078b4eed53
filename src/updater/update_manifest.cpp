/*
 * Parses the update server's JSON manifest into UpdateManifest. The version comes from "version",
 * or else "name", with leading 'v's stripped. Notes are optional, and pub_date is optional but
 * must pass the RFC 3339 check. The url, signature and with_elevated_task come from this
 * platform's entry under "platforms", or from the top level when "platforms" is absent or null.
 * The helpers treat a missing key and a JSON null alike and turn every type mismatch into a
 * failure message.
 */
#include "updater/update_manifest.h"

#include <nlohmann/json.hpp>

#include "updater/rfc3339.h"

namespace quorvane::updater {
namespace {

using nlohmann::json;

// A missing or null key gives an empty optional; any non-string value fails, naming the JSON type
// found.
Result<std::optional<std::string>> optional_string(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return fail("invalid type: " + std::string(it->type_name()) + ", expected a string for `" + key + "`");
  return std::optional<std::string>{it->get<std::string>()};
}

// A missing or null key reads as false.
Result<bool> optional_bool(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean())
    return fail("invalid type: " + std::string(it->type_name()) + ", expected a boolean for `" + key + "`");
  return it->get<bool>();
}

// A missing or null key fails as "not set", while a wrong type keeps optional_string's message.
Result<std::string> required_string(const json& object, const char* key) {
  auto value = optional_string(object, key);
  if (!value) return fail(value.error());
  if (!value.value()) return fail(std::string("the `") + key + "` field was not set on the updater response");
  return std::move(*value.value());
}

struct PackageEntry {
  std::string url;
  std::string signature;
  bool with_elevated_task = false;
};

Result<PackageEntry> package_entry(const json& object) {
  auto url = required_string(object, "url");
  if (!url) return fail(url.error());
  auto signature = required_string(object, "signature");
  if (!signature) return fail(signature.error());
  auto elevated = optional_bool(object, "with_elevated_task");
  if (!elevated) return fail(elevated.error());
  return PackageEntry{std::move(url).value(), std::move(signature).value(), elevated.value()};
}

Result<SemanticVersion> manifest_version(const json& object) {
  auto text = optional_string(object, "version");
  if (!text) return fail(text.error());
  if (!text.value()) {
    // "name" is read only when "version" is missing or null; a non-string "version" fails without
    // this fallback.
    text = optional_string(object, "name");
    if (!text) return fail(text.error());
  }
  if (!text.value()) return fail("the `version` field was not set on the updater response");
  std::string_view version = *text.value();
  // Strips every leading 'v': "v1.2.3" and "vv1.2.3" both give "1.2.3". A string of only 'v's
  // becomes empty and fails to parse.
  version.remove_prefix(std::min(version.find_first_not_of('v'), version.size()));
  auto parsed = parse_semantic_version(version);
  if (!parsed) return fail("Unable to compare version: " + parsed.error());
  return parsed;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform_key) {
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  json object = json::parse(body, nullptr, false);
  if (object.is_discarded()) return fail("the update manifest is not valid JSON");
  if (!object.is_object())
    return fail("invalid type: " + std::string(object.type_name()) + ", expected a manifest object");

  UpdateManifest manifest;
  auto version = manifest_version(object);
  if (!version) return fail(version.error());
  manifest.version = std::move(version).value();

  auto notes = optional_string(object, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(notes).value();

  auto pub_date = optional_string(object, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (pub_date.value()) {
    if (auto checked = check_rfc3339(*pub_date.value()); !checked) {
      return fail("invalid value for `pub_date`: " + checked.error());
    }
  }
  manifest.pub_date = std::move(pub_date).value();

  // This placeholder failure is overwritten in both branches before it is checked.
  Result<PackageEntry> entry = fail("");
  // When "platforms" is present, top-level url and signature are ignored, and a missing platform
  // entry fails rather than falling back.
  if (auto platforms = object.find("platforms"); platforms != object.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return fail("invalid type: " + std::string(platforms->type_name()) +
                  ", expected an object for `platforms`");
    auto found = platforms->find(platform_key);
    if (found == platforms->end()) {
      return fail("the platform `" + std::string(platform_key) +
                  "` was not found on the response `platforms` object");
    }
    if (!found->is_object())
      return fail("invalid type: " + std::string(found->type_name()) + ", expected a platform object");
    entry = package_entry(*found);
  } else {
    entry = package_entry(object);
  }
  if (!entry) return fail(entry.error());
  manifest.url = std::move(entry.value().url);
  manifest.signature = std::move(entry.value().signature);
  manifest.with_elevated_task = entry.value().with_elevated_task;
  return manifest;
}

}  // namespace quorvane::updater
