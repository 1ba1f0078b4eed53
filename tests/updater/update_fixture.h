#pragma once
// What the update tests share: a private folder, an HTTPS server on loopback with a certificate of the
// test's own, minisign keys made with the minisign tool, and ZIP archives.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_launch.h"

namespace quorvane::updater::testing {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::string base64(std::string_view bytes);

// Runs a shell command line; fails the test when it does not exit with 0.
void run_checked(const std::string& command);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A key pair of the minisign tool, and signatures made with it.
class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& folder);
  // base64 of the public-key file, as the build setting holds it
  std::string public_key_base64() const;
  // base64 of the signature file; `legacy` signs the file itself ("Ed"), otherwise its digest ("ED").
  std::string sign(const std::filesystem::path& file, bool legacy = false) const;

 private:
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

// Entries as name -> content, written in name order.
std::vector<std::uint8_t> make_zip(const std::map<std::string, std::string>& entries);

class HttpsServer {
 public:
  explicit HttpsServer(const std::filesystem::path& folder);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(const std::string& path) const;  // "https://127.0.0.1:<port>" + path
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& ca_file() const { return cert_; }
  // The requests so far, one JSON text each: {"path", "accept", "user_agent"}.
  std::vector<std::string> requests() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path cert_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// Records the programs it is asked to start instead of starting them.
class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  bool start(const platform::CommandLine& command) override {
    started.push_back(command);
    return can_start;
  }
  std::optional<int> run(const platform::CommandLine&) override { return std::nullopt; }
  void end_process(int code) override { ended_with = code; }

  bool can_start = true;
  std::vector<platform::CommandLine> started;
  std::optional<int> ended_with;
};

// Runs `body` in a child process with a mount namespace of its own (needs root), so whatever it mounts
// vanishes with it; returns the body's text, or what kept it from running.
std::string in_private_mounts(const std::function<std::string()>& body);
// For use inside in_private_mounts: `folder` made read-only, or covered by a tmpfs of `bytes`.
// Each returns "" or what failed.
std::string mount_read_only(const std::filesystem::path& folder);
std::string mount_tmpfs(const std::filesystem::path& folder, std::size_t bytes);

// A loopback URL that refuses connections.
std::string unreachable_url(const std::string& path);

}  // namespace quorvane::updater::testing
