#include "updater/zip_extract.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os_error.h"
#include "update_fixture.h"

namespace quorvane::updater {
namespace {

using namespace testing;

TEST(ExtractPackage, UnpacksIntoAFreshTmpFolder) {
  TempFolder parent;
  auto archive = make_zip({{"quorvane", "new program"}, {"docs/", ""}, {"docs/notes.txt", "notes"}});
  auto first = extract_package(archive, parent.path());
  auto second = extract_package(archive, parent.path());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first.value(), second.value());
  for (const auto& folder : {first.value(), second.value()}) {
    EXPECT_EQ(folder.parent_path(), parent.path());
    std::string name = folder.filename().string();
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  }
  auto program = read_file(first.value() / "quorvane");
  EXPECT_EQ(std::string(program.begin(), program.end()), "new program");
  auto notes = read_file(first.value() / "docs" / "notes.txt");
  EXPECT_EQ(std::string(notes.begin(), notes.end()), "notes");
}

TEST(ExtractPackage, RefusesEntriesThatLeaveTheFolder) {
  for (const char* name :
       {"../outside", "docs/../../outside", "/tmp/outside", "..\\outside", "C:\\outside"}) {
    TempFolder parent;
    std::filesystem::create_directories(parent.path() / "inner");
    auto archive = make_zip({{"a-fine-entry", "x"}, {name, "escaped"}});
    auto extracted = extract_package(archive, parent.path() / "inner");
    ASSERT_FALSE(extracted) << name;
    EXPECT_EQ(extracted.error(), "Unable to extract the new version: the entry \"" + std::string(name) +
                                     "\" would leave the folder");
    // Refused before anything was written: not even the extraction folder exists.
    EXPECT_TRUE(std::filesystem::is_empty(parent.path() / "inner")) << name;
    EXPECT_FALSE(std::filesystem::exists(parent.path() / "outside")) << name;
  }
}

// A disk that fills part-way: a tmpfs of 64 KiB, mounted where only this test sees it.
TEST(ExtractPackage, RemovesItsFolderWhenTheDiskFills) {
  TempFolder parent;
  auto archive = make_zip({{"a-small-file", "x"}, {"b-large-file", std::string(1 << 20, 'x')}});
  std::string outcome = in_private_mounts([&] {
    if (std::string failed = mount_tmpfs(parent.path(), 64 * 1024); !failed.empty()) return failed;
    auto extracted = extract_package(archive, parent.path());
    std::string text = extracted ? "extracted" : extracted.error();
    for (const auto& entry : std::filesystem::directory_iterator(parent.path())) {
      text += " | left behind: " + entry.path().filename().string();
    }
    return text;
  });
  EXPECT_EQ(outcome, "Unable to extract the new version: " + platform::os_error_text(ENOSPC));
}

TEST(ExtractPackage, ReportsAnArchiveThatIsNoZip) {
  TempFolder parent;
  std::string text = "not a zip archive";
  auto extracted = extract_package(std::vector<std::uint8_t>(text.begin(), text.end()), parent.path());
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().rfind("Unable to extract the new version: ", 0), 0u) << extracted.error();
}

}  // namespace
}  // namespace quorvane::updater
