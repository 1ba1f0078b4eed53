// Runs the built quorvane-driver as a process on a file of posted texts.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"

namespace quorvane {
namespace {

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Driver, AnswersEveryRequestOnOneLineAndReportsTheRestOnStandardError) {
  testing::ScratchFolder folder;
  testing::write_file(folder.file("posted.txt"),
                      R"({"cmd":"__initialized","callback":0,"error":0,"url":"app://localhost/"})" "\n"
                      R"({"cmd":"Get_records","callback":1,"error":2,"params":{"path":"DnsList.json"}})" "\n"
                      "this is not a request\n"
                      R"({"cmd":"plugin:fs|read","callback":3,"error":4})" "\n"
                      R"({"cmd":"module","callback":5,"error":6,"__module":"Dialog","message":{"cmd":"openDialog"}})" "\n"
                      R"({"cmd":"","callback":7,"error":8})" "\n");
  auto run = testing::run_program(QUORVANE_DRIVER, "", folder.file("posted.txt"), folder);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {
      R"({"id":2,"ok":false,"value":"command Get_records not found"})",
      R"({"id":4,"ok":false,"value":"plugin fs not found"})",
      R"({"id":8,"ok":false,"value":"command  not found"})",
  };
  EXPECT_EQ(sorted_lines(run.out), expected);
  const auto errors = sorted_lines(run.err);
  ASSERT_EQ(errors.size(), 2U) << run.err;
  EXPECT_NE(run.err.find("parse error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Dialog"), std::string::npos) << run.err;
}

TEST(Driver, RefusesUnknownFlags) {
  testing::ScratchFolder folder;
  testing::write_file(folder.file("empty"), "");
  auto run = testing::run_program(QUORVANE_DRIVER, "--no-such-flag", folder.file("empty"), folder);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("--no-such-flag"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
