/*
 * Tests how a download's file name is chosen inside a folder. download_destination takes the
 * page's suggested name and keeps only its last path part, or falls back to "download" when
 * nothing usable remains. It then adds " (n)" before the last extension until the exists callback
 * reports a free path, so "a.tar.gz" becomes "a.tar (1).gz" and ".profile" becomes ".profile (1)".
 * DownloadsInFlight wraps this so that a name claimed but not yet written counts as taken until it
 * is released.
 */
#include "shell/download_destination.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvane {
namespace {

TEST(DownloadDestination, KeepsTheSuggestedNameAndNeverReusesATakenOne) {
  const std::filesystem::path folder = "/home/u/Downloads";
  struct Case {
    std::string_view suggested;
    std::set<std::string> taken;
    std::string_view expected;
  };
  const Case cases[] = {
      {"测速结果.csv", {}, "测速结果.csv"},
      {"测速结果.csv", {"测速结果.csv"}, "测速结果 (1).csv"},
      {"测速结果.csv", {"测速结果.csv", "测速结果 (1).csv"}, "测速结果 (2).csv"},
      {"README", {"README"}, "README (1)"},
      {".profile", {".profile"}, ".profile (1)"},
      {"a.tar.gz", {"a.tar.gz"}, "a.tar (1).gz"},
      // A name the page chose must not lead out of the folder.
      {"../../.bashrc", {}, ".bashrc"},
      {"/etc/passwd", {}, "passwd"},
      {"..", {}, "download"},
      {"", {}, "download"},
      {"dir/", {}, "download"},
  };
  for (const auto& c : cases) {
    // Simulates the folder's contents: a path counts as existing only if it sits directly in the
    // folder and its file name is in this case's taken set.
    const auto exists = [&](const std::filesystem::path& path) {
      return path.parent_path() == folder && c.taken.contains(path.filename().string());
    };
    EXPECT_EQ(download_destination(folder, c.suggested, exists), folder / c.expected) << c.suggested;
  }
}

TEST(DownloadsInFlight, ANameStaysTakenWhileItsDownloadIsUnderWayAndNoLonger) {
  const std::filesystem::path folder = "/home/u/Downloads";
  std::set<std::filesystem::path> on_disk;
  const auto exists = [&](const std::filesystem::path& path) { return on_disk.contains(path); };
  DownloadsInFlight in_flight;
  // Two exports in quick succession, neither file written yet.
  const auto first = in_flight.claim(folder, "测速结果.csv", exists);
  const auto second = in_flight.claim(folder, "测速结果.csv", exists);
  EXPECT_EQ(first, folder / "测速结果.csv");
  EXPECT_EQ(second, folder / "测速结果 (1).csv");
  // The first is written and done; the second failed and left nothing behind.
  on_disk.insert(first);
  in_flight.release(first);
  in_flight.release(second);
  // The first name is now on disk and the second was released, so the next claim gets " (1)". The
  // one after gets " (2)" because that " (1)" claim is still held.
  EXPECT_EQ(in_flight.claim(folder, "测速结果.csv", exists), folder / "测速结果 (1).csv");
  EXPECT_EQ(in_flight.claim(folder, "测速结果.csv", exists), folder / "测速结果 (2).csv");
}

}  // namespace
}  // namespace quorvane
