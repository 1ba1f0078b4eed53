#include "shell/download_destination.h"

#include <set>

#include <gtest/gtest.h>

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
    const auto exists = [&](const std::filesystem::path& path) {
      return path.parent_path() == folder && c.taken.contains(path.filename().string());
    };
    EXPECT_EQ(download_destination(folder, c.suggested, exists), folder / c.expected) << c.suggested;
  }
}

}  // namespace
}  // namespace quorvane
