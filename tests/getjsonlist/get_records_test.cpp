/*
 * Tests get_records, which reads a JSON file holding a "list" of records, each given either as an
 * object with name, IP and delay or as a three-string array whose first two strings are name and
 * IP. The fixture makes a private folder per test with mkdtemp, writes inputs into it in binary
 * mode and removes it afterwards. error_of reduces a call to "ok" or its error text. Cases cover
 * open failures, relative paths, rereading a changed file, tokens cut by the reader's buffer
 * refill and a file of 50,001 records.
 */
#include "getjsonlist/get_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "getjsonlist/json_text_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class GetRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvane-records-XXXXXX").string();
    // The assertion in SetUp stops the test before its body runs if the folder cannot be made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path folder_;
};

std::string error_of(const std::string& path) {
  const auto result = get_records({path});
  return result ? "ok" : result.error();
}

TEST_F(GetRecords, ReadsTheListFile) {
  const auto result =
      get_records({write("list.json", R"({"list":[{"name":"a","IP":"192.0.2.1","delay":"5"}]})")});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result.value().list.size(), 1u);
  EXPECT_EQ(result.value().list[0].IP, "192.0.2.1");
}

TEST_F(GetRecords, OpenFailuresGiveTheSystemText) {
  // Open failures are reported as the system message followed by the errno in parentheses, and an
  // empty path fails the same way as a missing file.
  EXPECT_EQ(error_of((folder_ / "absent.json").string()), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(""), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(folder_.string()), "Is a directory (os error 21)");
  // The appended NUL and extra byte give a path the OS cannot take, which is rejected with its own
  // message before any open.
  EXPECT_EQ(error_of(write("list.json", "{}") + std::string("\0x", 2)),
            "file name contained an unexpected NUL byte");
  // The text stops right after the empty list, so parsing ends at column 10, its last character,
  // while the object is still open.
  EXPECT_EQ(error_of(write("syntax.json", "{\"list\":[]")),
            "EOF while parsing an object at line 1 column 10");
}

TEST_F(GetRecords, TakesARelativePathAgainstTheWorkingDirectory) {
  write("list.json", R"({"list":[["a","b","c"]]})");
  const fs::path before = fs::current_path();
  // The working directory is restored before any assertion, so a failure cannot leave later tests
  // in the wrong folder.
  fs::current_path(folder_);
  const auto result = get_records({"./list.json"});
  fs::current_path(before);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value().list.size(), 1u);
}

TEST_F(GetRecords, SeesTheFileAsItIsAtEachCall) {
  const std::string path = write("list.json", R"({"list":[]})");
  ASSERT_TRUE(get_records({path}));
  // The second call sees the rewritten file, so nothing read by the first call is reused.
  write("list.json", R"({"list":[["a","b","c"],["d","e","f"]]})");
  const auto second = get_records({path});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value().list.size(), 2u);
}

// Places `token` so that it starts a few bytes before the end of the first buffer fill.
std::string straddling(const std::string& token, std::size_t before_boundary) {
  const std::string head = R"({"list":[)";
  // Padding after the nine-byte head makes the token start at offset kBufferSize -
  // before_boundary. With before_boundary 3, the first three bytes of the token fall in the first
  // fill and the rest in the next.
  const std::size_t padding = JsonTextReader::kBufferSize - before_boundary - head.size();
  return head + std::string(padding, ' ') + token;
}

TEST_F(GetRecords, ReadsTokensAcrossTheBufferRefill) {
  const std::string name(40, 'n');
  // Each offset leaves 1, 3, 7 or 20 bytes of the record in the first fill, cutting it just after
  // the opening bracket or inside the 40-character name.
  for (const std::size_t before : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{20}}) {
    const auto result =
        get_records({write("list.json", straddling("[\"" + name + "\",\"\\u00e9\",\"x\"]]}", before))});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value().list[0].name, name);
    EXPECT_EQ(result.value().list[0].IP, "\xc3\xa9");
  }
  // A number and an escape cut by the refill, each shown with its place behind the boundary.
  EXPECT_EQ(error_of(write("number.json", straddling("123456.5e1]}", 3))),
            "invalid type: floating point `1234565.0`, expected struct Record at line 1 column 8200");
  EXPECT_EQ(error_of(write("escape.json", straddling("[\"\\uD800\\u0041\"]]}", 4))),
            "lone leading surrogate in hex escape at line 1 column 8202");
}

// Every record but the last carries an empty delay string and an extra note field with nested
// values, which is skipped.
TEST_F(GetRecords, StreamsALargeFile) {
  std::string content = "{\"list\":[\n";
  constexpr int kRecords = 50'000;
  for (int i = 0; i < kRecords; ++i) {
    content += "  {\"name\": \"server " + std::to_string(i) + "\", \"IP\": \"192.0.2." +
               std::to_string(i % 256) + "\", \"delay\": \"\", \"note\": [1, {\"x\": null}]},\n";
  }
  const std::string tail = "  {\"name\": \"last\", \"IP\": \"::1\", \"delay\": 7}\n]}\n";
  const std::string path = write("large.json", content + tail);
  EXPECT_EQ(error_of(path), "invalid type: integer `7`, expected a string at line 50002 column 43");

  // Records in object form and array form may be mixed in one list.
  const auto result = get_records({write("large.json", content + "  [\"last\", \"::1\", \"\"]\n]}\n")});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result.value().list.size(), std::size_t{kRecords + 1});
  EXPECT_EQ(result.value().list[12'345].name, "server 12345");
  EXPECT_EQ(result.value().list.back().IP, "::1");
}

}  // namespace
}  // namespace quorvane
