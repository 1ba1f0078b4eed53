// Runs the built quorvane-driver as a process on a file of posted texts.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"

namespace quorvane {
namespace {

// Sorting makes the comparison independent of the order in which the driver writes replies. Text
// after the last newline still counts as a line.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Of these six texts, only three come back on stdout: the failures under error ids 2, 4 and 8.
// "Get_records" is unknown because its case differs from get_records. The non-JSON line and the
// Dialog module request each give one line on stderr.
TEST(Driver, AnswersEveryRequestOnOneLineAndReportsTheRestOnStandardError) {
  testing::ScratchFolder folder;
  testing::write_file(folder.file("posted.txt"),
                      R"({"cmd":"__initialized","callback":0,"error":0,"url":"app://localhost/"})" "\n"
                      R"({"cmd":"Get_records","callback":1,"error":2,"params":{"path":"DnsList.json"}})" "\n"
                      "this is not a request\n"
                      R"({"cmd":"plugin:fs|read","callback":3,"error":4})" "\n"
                      R"({"cmd":"module","callback":5,"error":6,"__module":"Dialog","message":{"cmd":"openDialog"}})" "\n"
                      R"({"cmd":"","callback":7,"error":8})" "\n");
  // No arguments; stdin comes from posted.txt, and the folder is the working directory.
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

// Twenty identical requests with ids 100, 102 … 138 check that each gets its own reply. The rest
// cover a record missing `delay`, a missing file, and params that are absent, null, or an array of
// two.
TEST(Driver, AnswersGetRecordsFromTheWorkingFolder) {
  testing::ScratchFolder folder;
  // The second record is an array [name, IP, delay], and the first carries an extra `note`. The
  // expected reply shows both as objects with only IP, delay and name.
  testing::write_file(folder.file("DnsList.json"),
                      R"({"list":[{"name":"a","delay":"5","IP":"192.0.2.1","note":[1,{"x":null}]},)"
                      R"(["b","2001:db8::1",""]]})");
  testing::write_file(folder.file("Broken.json"), R"({"list":[{"name":"a","IP":"192.0.2.1"}]})");
  std::string posted;
  for (int i = 0; i < 20; ++i) {
    // i = 0 gives 100 and i = 19 gives 138, so no id clashes with the ids 1 to 12 used below.
    const std::string id = std::to_string(100 + 2 * i);
    posted += R"({"cmd":"get_records","callback":)" + id + R"(,"error":1,"params":{"path":"DnsList.json"}})" "\n";
  }
  posted += R"({"cmd":"get_records","callback":3,"error":4,"params":{"path":"Broken.json"}})" "\n"
            R"({"cmd":"get_records","callback":5,"error":6,"params":{"path":"Missing.json"}})" "\n"
            R"({"cmd":"get_records","callback":7,"error":8})" "\n"
            R"({"cmd":"get_records","callback":9,"error":10,"params":null})" "\n"
            R"({"cmd":"get_records","callback":11,"error":12,"params":["DnsList.json","x"]})" "\n";
  testing::write_file(folder.file("posted.txt"), posted);

  auto run = testing::run_program(QUORVANE_DRIVER, "", folder.file("posted.txt"), folder);
  EXPECT_EQ(run.exit_code, 0);
  // Every text here is a well-formed request, so all failures become replies and nothing reaches
  // stderr.
  EXPECT_TRUE(run.err.empty()) << run.err;
  std::vector<std::string> expected = {
      R"({"id":10,"ok":false,"value":"invalid args `params` for command `get_records`: invalid type: null, expected struct CmdParams"})",
      R"({"id":12,"ok":false,"value":"invalid args `params` for command `get_records`: invalid length 2, expected fewer elements in array"})",
      R"({"id":4,"ok":false,"value":"missing field `delay` at line 1 column 38"})",
      R"x({"id":6,"ok":false,"value":"No such file or directory (os error 2)"})x",
      R"({"id":8,"ok":false,"value":"invalid args `params` for command `get_records`: command get_records missing required key params"})",
  };
  for (int i = 0; i < 20; ++i) {
    expected.push_back(R"({"id":)" + std::to_string(100 + 2 * i) +
                       R"(,"ok":true,"value":{"list":[{"IP":"192.0.2.1","delay":"5","name":"a"},)"
                       R"({"IP":"2001:db8::1","delay":"","name":"b"}]}})");
  }
  // Sorted the same way as sorted_lines, so the order in which the list is built does not matter.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_lines(run.out), expected);
}

TEST(Driver, RefusesUnknownFlags) {
  testing::ScratchFolder folder;
  testing::write_file(folder.file("empty"), "");
  auto run = testing::run_program(QUORVANE_DRIVER, "--no-such-flag", folder.file("empty"), folder);
  // An unknown flag exits with code 2, writes nothing on stdout and names the flag on stderr.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("--no-such-flag"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
