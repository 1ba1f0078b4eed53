// The whole flow against an HTTPS server on loopback, with the Linux install step on a stand-in
// executable and scripted answers to the questions.
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "platform/os_error.h"
#include "update_fixture.h"
#include "updater/executable_replacement_installer.h"

namespace quorvane::updater {
namespace {

using namespace testing;
using nlohmann::json;

// One prompt as shown, recorded so tests can compare the exact title and text.
struct Question {
  std::string title;
  std::string text;
  bool operator==(const Question&) const = default;
};

// Answers each question from answers in order and records it in asked; once answers runs out,
// every answer is No.
class ScriptedPrompts final : public UpdatePrompts {
 public:
  bool ask(const std::string& title, const std::string& text) override {
    asked.push_back({title, text});
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<bool> answers;
  std::vector<Question> asked;
};

// Records every status and download progress event the check emits, in order.
class RecordedEvents final : public UpdateEvents {
 public:
  void status(const UpdateStatus& status) override { statuses.push_back(status); }
  void progress(const DownloadProgress& progress) override { pieces.push_back(progress); }
  std::vector<UpdateStatus> statuses;
  std::vector<DownloadProgress> pieces;
};

// The trailing space is part of the expected title.
const std::string install_title = "A new version of Quorvane is available! ";

// The question text for an offered version, with 1.2.3 as the current version set in the fixture;
// notes may be empty.
std::string install_text(const std::string& offered, const std::string& notes) {
  return "Quorvane " + offered +
         " is now available -- you have 1.2.3.\n\nWould you like to install it now?\n\n"
         "Release Notes:\n" +
         notes;
}

const Question restart_question{
    "Ready to Restart", "The installation was successful, do you want to restart the application now?"};

class UpdateCheck : public ::testing::Test {
 protected:
  // Each test starts with an old executable, an empty extraction folder and settings pointing at
  // one endpoint on the loopback HTTPS server, trusting that server's CA file and verifying with
  // key.
  UpdateCheck() : server(temp.path() / "server"), key(temp.path() / "key"), other_key(temp.path() / "other") {
    std::filesystem::create_directories(executable.parent_path());
    std::filesystem::create_directories(extraction_parent);
    write_file(executable, "old program");
    settings = {.product_name = "Quorvane",
                .current_version = "1.2.3",
                .endpoints = {server.url("/update.json")},
                .public_key = key.public_key_base64(),
                .target = "linux",
                .arch = "x86_64",
                .ca_file = server.ca_file(),
                .temp_folder = extraction_parent};
  }

  // Puts a package on the server and returns its signature.
  std::string publish_package(const std::map<std::string, std::string>& entries, const MinisignKey& signer,
                              bool legacy = false) {
    // Every package goes to the same file name, so publishing again replaces the previous package.
    auto archive = make_zip(entries);
    std::filesystem::path file = server.root() / "quorvane.zip";
    write_file(file, std::string(archive.begin(), archive.end()));
    return signer.sign(file, legacy);
  }

  void publish_manifest(const json& manifest, const std::string& name = "update.json") {
    write_file(server.root() / name, manifest.dump());
  }

  // A single-platform manifest with version, notes, publish date, package URL and signature; tests
  // add, remove or overwrite fields as needed.
  json manifest_for(const std::string& version, const std::string& signature) {
    return {{"version", version},
            {"notes", "Faster probes"},
            {"pub_date", "2026-12-15T19:30:00Z"},
            {"url", server.url("/quorvane.zip")},
            {"signature", signature}};
  }

  // A fresh installer for each run, replacing executable and starting programs through launcher.
  void run() {
    ExecutableReplacementInstaller installer(executable, launcher);
    run_update_check(settings, {prompts, events, installer});
  }

  std::string executable_content() {
    auto bytes = read_file(executable);
    return {bytes.begin(), bytes.end()};
  }

  // True when nothing was extracted or everything extracted was removed again.
  bool nothing_extracted() { return std::filesystem::is_empty(extraction_parent); }

  TempFolder temp;
  HttpsServer server;
  MinisignKey key;
  MinisignKey other_key;
  std::filesystem::path executable = temp.path() / "bin" / "quorvane";
  std::filesystem::path extraction_parent = temp.path() / "tmp";
  UpdateCheckSettings settings;
  ScriptedPrompts prompts;
  RecordedEvents events;
  RecordingLauncher launcher;
};

TEST_F(UpdateCheck, ShowsNothingWithoutANewerVersion) {
  std::string signature = publish_package({{"quorvane", "new"}}, key);
  publish_manifest(manifest_for("1.2.3", signature), "same.json");
  publish_manifest(manifest_for("v1.2.3", signature), "same-v.json");
  publish_manifest(manifest_for("1.0.9", signature), "older.json");
  publish_manifest(
      {{"version", "1.2.4"}, {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}}}},
      "other-platform.json");
  struct Case {
    std::string endpoint;
    std::vector<UpdateStatus> statuses;
  };
  // The same error is expected for a 404 and for an endpoint that cannot be reached.
  const std::string no_release = "Could not fetch a valid release JSON from the remote";
  // A 204 reports up to date, and failed fetches report an error. A version that is not newer,
  // with or without a leading v, reports nothing. A manifest without this target and arch names
  // the missing key, built as target-arch.
  const Case cases[] = {
      {server.url("/status/204"), {{"UPTODATE", "No updates available"}}},
      {server.url("/status/404"), {{"ERROR", no_release}}},
      {unreachable_url("/update.json"), {{"ERROR", no_release}}},
      {server.url("/same.json"), {}},
      {server.url("/same-v.json"), {}},
      {server.url("/older.json"), {}},
      {server.url("/other-platform.json"),
       {{"ERROR", "the platform `linux-x86_64` was not found on the response `platforms` object"}}},
  };
  for (const Case& c : cases) {
    settings.endpoints = {c.endpoint};
    // Reset so each case's statuses are compared alone; prompts.asked is not reset, so it must
    // stay empty across all cases.
    events = {};
    run();
    EXPECT_TRUE(prompts.asked.empty()) << c.endpoint;
    EXPECT_EQ(events.statuses, c.statuses) << c.endpoint;
  }
  EXPECT_EQ(executable_content(), "old program");
  EXPECT_TRUE(nothing_extracted());
}

TEST_F(UpdateCheck, AsksBeforeInstallingANewerVersion) {
  std::string signature = publish_package({{"quorvane", "new"}}, key);
  publish_manifest(manifest_for("1.2.4", signature), "patch.json");
  publish_manifest(manifest_for("v1.3.0", signature), "minor.json");
  json without_notes = manifest_for("1.2.4", signature);
  without_notes.erase("notes");
  publish_manifest(without_notes, "no-notes.json");
  struct Case {
    const char* path;
    std::string text;
  };
  // A leading v is dropped from the offered version in the text, and missing notes leave the notes
  // part empty.
  for (const Case& c : {Case{"/patch.json", install_text("1.2.4", "Faster probes")},
                        Case{"/minor.json", install_text("1.3.0", "Faster probes")},
                        Case{"/no-notes.json", install_text("1.2.4", "")}}) {
    settings.endpoints = {server.url(c.path)};
    prompts.asked.clear();
    // ScriptedPrompts has no answers here, so the install question gets No.
    run();  // answered No
    EXPECT_EQ(prompts.asked, (std::vector<Question>{{install_title, c.text}})) << c.path;
  }
  // Declining reports no status at all.
  EXPECT_TRUE(events.statuses.empty());
  // Declining must download nothing: no request path contains .zip.
  for (const std::string& request : server.requests()) {
    EXPECT_EQ(json::parse(request)["path"].get<std::string>().find(".zip"), std::string::npos) << request;
  }
  EXPECT_EQ(executable_content(), "old program");
}

TEST_F(UpdateCheck, InstallsAVerifiedPackageWithEitherSignatureKind) {
  for (bool legacy : {false, true}) {
    // Restores the old content, since the previous pass of the loop replaced it.
    write_file(executable, "old program");
    std::string signature =
        publish_package({{"quorvane", "new program"}, {"README", "read me"}}, key, legacy);
    publish_manifest(manifest_for("1.2.4", signature));
    prompts = {};
    // Yes to installing, No to restarting.
    prompts.answers = {true, false};
    events = {};
    run();

    EXPECT_EQ(executable_content(), "new program") << legacy;
    EXPECT_EQ(prompts.asked, (std::vector<Question>{{install_title, install_text("1.2.4", "Faster probes")},
                                                    restart_question}));
    EXPECT_EQ(events.statuses,
              (std::vector<UpdateStatus>{
                  {"PENDING", std::nullopt}, {"DOWNLOADED", std::nullopt}, {"DONE", std::nullopt}}));
    // The progress pieces must add up to the package size, and each must carry that size as its
    // content length.
    std::size_t size = std::filesystem::file_size(server.root() / "quorvane.zip");
    std::size_t received = 0;
    for (const auto& piece : events.pieces) {
      received += piece.chunk_length;
      EXPECT_EQ(piece.content_length, size);
    }
    EXPECT_EQ(received, size);
    EXPECT_TRUE(launcher.started.empty()) << "restart declined";
  }

  auto requests = server.requests();
  // Two requests per pass, manifest then package. The manifest fetch sends no user agent while the
  // download sends download_user_agent, and each asks for a different content type.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(json::parse(requests[0]),
            (json{{"path", "/update.json"}, {"accept", "application/json"}, {"user_agent", nullptr}}));
  EXPECT_EQ(json::parse(requests[1]), (json{{"path", "/quorvane.zip"},
                                            {"accept", "application/octet-stream"},
                                            {"user_agent", download_user_agent}}));
}

TEST_F(UpdateCheck, RestartsWhenTheUserSaysYes) {
  publish_manifest(manifest_for("1.2.4", publish_package({{"quorvane", "new program"}}, key)));
  prompts.answers = {true, true};
  run();
  // One start of the executable with no arguments, followed by a recorded exit code of 0.
  EXPECT_EQ(launcher.started, (std::vector<platform::CommandLine>{{executable.string(), {}}}));
  EXPECT_EQ(launcher.ended_with, 0);
}

TEST_F(UpdateCheck, InstallsNothingThatFailsItsChecks) {
  std::string good_signature = publish_package({{"quorvane", "new program"}}, key);
  // Kept so cases without entries can restore, or corrupt, the package that the good signature
  // covers.
  auto good_zip = read_file(server.root() / "quorvane.zip");
  std::string foreign_signature = publish_package({{"quorvane", "new program"}}, other_key);
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;  // empty: keep the good package
    std::string signature;
    bool tamper = false;
    std::string url_path = "/quorvane.zip";
    std::string error;
  };
  const std::string other_key_error =
      "Verify signature error: the signature was made with another key than the public key";
  // The cases fail at different steps: key check, signature check, archive extraction, HTTP
  // status, redirect limit, URL scheme and the search for the executable in the package.
  const Case cases[] = {
      {"signed with another key", {}, foreign_signature, false, "/quorvane.zip", other_key_error},
      {"changed after signing",
       {},
       good_signature,
       true,
       "/quorvane.zip",
       "Verify signature error: the signature does not match the package"},
      {"entry leaving the folder",
       {{"../quorvane", "escaped"}},
       "",
       false,
       "/quorvane.zip",
       "Unable to extract the new version: the entry \"../quorvane\" would leave the folder"},
      {"download refused",
       {},
       good_signature,
       false,
       "/missing.zip",
       "Download request failed with status: 404 Not Found"},
      {"too many redirects",
       {},
       good_signature,
       false,
       "/redirect/6/quorvane.zip",
       "Network error: Maximum (5) redirects followed"},
      {"local file",
       {},
       good_signature,
       false,
       "file:///etc/hostname",
       "Network error: Protocol \"file\" not supported or disabled in libcurl"},
      {"nothing to install",
       {{"something-else", "x"}},
       "",
       false,
       "/quorvane.zip",
       "Unable to install the new version: the package holds no installer"},
  };
  for (const Case& c : cases) {
    std::string signature = c.signature;
    if (!c.entries.empty()) {
      // Cases with entries publish and sign a new package with key, so only extraction or
      // installation can fail.
      signature = publish_package(c.entries, key);
    } else {
      auto bytes = good_zip;
      // Flips one bit in the middle byte, so the signature no longer matches.
      if (c.tamper) bytes[bytes.size() / 2] ^= 1;
      write_file(server.root() / "quorvane.zip", std::string(bytes.begin(), bytes.end()));
    }
    json manifest = manifest_for("1.2.4", signature);
    // File URLs are used as they are; any other path becomes a URL on the test server.
    manifest["url"] = c.url_path.starts_with("file:") ? c.url_path : server.url(c.url_path);
    publish_manifest(manifest);
    prompts = {};
    prompts.answers = {true, true};
    events = {};
    run();
    ASSERT_FALSE(events.statuses.empty()) << c.name;
    EXPECT_EQ(events.statuses.back(), (UpdateStatus{"ERROR", c.error})) << c.name;
    // Only the install question is asked, since each failure comes before the restart question.
    EXPECT_EQ(prompts.asked.size(), 1u) << c.name << ": only the install question";
    EXPECT_EQ(executable_content(), "old program") << c.name;
    // No file named like the executable may appear in the extraction parent, whatever the case.
    EXPECT_FALSE(std::filesystem::exists(extraction_parent / "quorvane")) << c.name;
    // These two cases pass the signature check and fail while extracting or installing, so files
    // they extracted may remain; every other case is expected to leave the folder empty.
    if (c.name != std::string("entry leaving the folder") && c.name != std::string("nothing to install")) {
      EXPECT_TRUE(nothing_extracted()) << c.name << ": nothing is written before the signature holds";
    }
  }
}

// As for an installed copy in a folder the user cannot write; a read-only mount, since permission bits
// do not stop root.
TEST_F(UpdateCheck, ReportsAnExecutableThatCannotBeReplaced) {
  publish_manifest(manifest_for("1.2.4", publish_package({{"quorvane", "new program"}}, key)));
  prompts.answers = {true, true};
  // The body runs through in_private_mounts; if the read-only mount fails, its message becomes the
  // outcome and the comparison below fails.
  std::string outcome = in_private_mounts([this] {
    if (std::string failed = mount_read_only(executable.parent_path()); !failed.empty()) return failed;
    run();
    std::string text;
    // Flattens the statuses into "STATUS: error" lines followed by the number of questions, so the
    // result can be compared as one string.
    for (const auto& s : events.statuses) text += s.status + (s.error ? ": " + *s.error : "") + "\n";
    return text + std::to_string(prompts.asked.size()) + " question";
  });
  // The error carries the operating system's text for EROFS, and only the install question was
  // asked.
  EXPECT_EQ(outcome, "PENDING\nDOWNLOADED\nERROR: Unable to replace the running executable: " +
                         platform::os_error_text(EROFS) + "\n1 question");
  EXPECT_EQ(executable_content(), "old program");
  // Nothing is left beside the old executable.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(executable.parent_path()), {}), 1);
}

TEST_F(UpdateCheck, FollowsRedirectsAndTriesEndpointsInTurn) {
  std::filesystem::create_directories(server.root() / "m");
  json manifest = manifest_for("1.2.4", publish_package({{"quorvane", "new program"}}, key));
  // Five redirects are followed, while six fail with a limit of five, as an earlier case shows.
  manifest["url"] = server.url("/redirect/5/quorvane.zip");
  publish_manifest(manifest, "m/linux-x86_64-1.2.3.json");
  // The first endpoint answers 500 and the second cannot be reached, so the third is tried. Its
  // placeholders expand from settings into m/linux-x86_64-1.2.3.json.
  settings.endpoints = {server.url("/status/500"), unreachable_url("/"),
                        server.url("/m/{{target}}-{{arch}}-{{current_version}}.json")};
  prompts.answers = {true, false};
  run();
  EXPECT_EQ(executable_content(), "new program");
  EXPECT_EQ(events.statuses.back(), (UpdateStatus{"DONE", std::nullopt}));
}

}  // namespace
}  // namespace quorvane::updater
