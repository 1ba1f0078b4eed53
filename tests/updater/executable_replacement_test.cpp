/*
 * Tests ExecutableReplacementInstaller, which takes the file named like the executable from the
 * top of an extracted folder and moves it over the installed executable. It also tests
 * restart_executable, which starts the program through a launcher and ends the process only when
 * the start worked. The fixture builds a temporary install folder holding an old executable with
 * mode 0751. A RecordingLauncher notes what was started and the exit code asked for.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "update_fixture.h"
#include "updater/executable_replacement_installer.h"

namespace quorvane::updater {
namespace {

using namespace testing;

class ExecutableReplacement : public ::testing::Test {
 protected:
  ExecutableReplacement() {
    std::filesystem::create_directories(install_folder);
    std::filesystem::create_directories(extracted);
    write_file(executable, "old program");
    ::chmod(executable.c_str(), 0751);
  }

  TempFolder temp;
  std::filesystem::path install_folder = temp.path() / "bin";
  std::filesystem::path executable = install_folder / "quorvane";
  std::filesystem::path extracted = temp.path() / ".tmpAb12Cd";
  RecordingLauncher launcher;
  // Built after the paths above, since members initialise in declaration order; it replaces
  // executable and starts programs through launcher.
  ExecutableReplacementInstaller installer{executable, launcher};
};

TEST_F(ExecutableReplacement, ReplacesTheExecutableAtomicallyKeepingItsMode) {
  write_file(extracted / "quorvane", "new program");
  write_file(extracted / "README", "other file");
  int running = ::open(executable.c_str(), O_RDONLY);  // stands for the running image
  ASSERT_GE(running, 0);

  EXPECT_EQ(installer.install(extracted, {}).value(), InstallOutcome::installed);

  auto now = read_file(executable);
  EXPECT_EQ(std::string(now.begin(), now.end()), "new program");
  struct stat status {};
  ASSERT_EQ(::stat(executable.c_str(), &status), 0);
  // 0751 differs from common defaults, so a match shows the old file's mode was carried over to
  // the new one.
  EXPECT_EQ(status.st_mode & 07777, 0751u);
  // Renamed into place, not rewritten: the open file still holds the old content.
  char old[32] = {};
  // 11 is the length of "old program"; the buffer is zero-filled, so EXPECT_STREQ sees a
  // terminated string.
  EXPECT_EQ(::pread(running, old, sizeof old, 0), 11);
  EXPECT_STREQ(old, "old program");
  ::close(running);
  // Nothing is left beside it but the executable.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_folder), {}), 1);
}

TEST_F(ExecutableReplacement, InstallsNothingWithoutAFileOfThatName) {
  write_file(extracted / "quorvane-2", "x");
  std::filesystem::create_directories(extracted / "sub");
  write_file(extracted / "sub" / "quorvane", "nested");
  // Only an exact file name at the top of the extracted folder counts; a similarly named file and
  // a nested copy are both ignored.
  EXPECT_EQ(installer.install(extracted, {}).value(), InstallOutcome::nothing_installed);
  auto now = read_file(executable);
  EXPECT_EQ(std::string(now.begin(), now.end()), "old program");
}

TEST_F(ExecutableReplacement, RestartStartsTheExecutableAndEndsWithZero) {
  installer.restart();
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0], (platform::CommandLine{executable.string(), {}}));
  EXPECT_EQ(launcher.ended_with, 0);
}

TEST_F(ExecutableReplacement, RestartThatCannotStartKeepsRunning) {
  launcher.can_start = false;
  ::testing::internal::CaptureStderr();
  installer.restart();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "application failed to start\n");
  // ended_with holds no exit code, so the process would carry on running.
  EXPECT_FALSE(launcher.ended_with);
}

// The system launcher itself, in a child process, since a restart ends the process it runs in.
TEST(SystemProcessLauncher, RestartEndsTheProcessWithZeroOnlyWhenTheStartWorked) {
  struct Case {
    const char* program;
    int exit_code;
  };
  // /bin/true starts, so the child exits 0 through the restart. The missing path fails to start,
  // so control returns and the child exits 7.
  for (const Case& c : {Case{"/bin/true", 0}, Case{"/nonexistent/quorvane", 7}}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      restart_executable(platform::system_process_launcher(), c.program);
      ::_exit(7);  // reached only when the start failed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.program;
  }
}

}  // namespace
}  // namespace quorvane::updater
