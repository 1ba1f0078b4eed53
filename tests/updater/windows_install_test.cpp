/*
 * Tests the Windows update commands and the package installer without Windows. The command
 * builders are compared with whole program and argument lists, and WindowsPackageInstaller runs
 * against ScriptedLauncher, which starts nothing and logs every call. Each install test lays out
 * an extraction folder named .tmpAb12Cd inside a temporary folder and installs in passive mode;
 * the log then shows the order of steps: querying and running the elevated task with schtasks,
 * starting PowerShell, falling back to msiexec, and ending with 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "update_fixture.h"
#include "updater/windows_install_commands.h"
#include "updater/windows_package_installer.h"

namespace quorvane::updater {
namespace {

using platform::CommandLine;

// Fixes the executable path and leaves the extra installer arguments empty; the default root
// yields the System32 paths expected below.
WindowsInstallContext context(WindowsInstallMode mode,
                              std::optional<std::string> system_root = "C:\\Windows") {
  return {std::move(system_root), "C:\\Program Files\\Quorvane\\quorvane.exe", mode, {}};
}

// The PowerShell path the builders derive from the default system root.
constexpr const char* powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

TEST(WindowsInstallCommands, InstallerProgramInEachMode) {
  struct Case {
    WindowsInstallMode mode;
    const char* options;
  };
  // An executable goes through PowerShell Start-Process with all its options joined into one
  // comma-separated argument: passive gives "/P, /R", quiet "/S, /R", basic nothing.
  for (const Case& c : {Case{WindowsInstallMode::passive, "/P, /R"},
                        Case{WindowsInstallMode::quiet, "/S, /R"}, Case{WindowsInstallMode::basic, ""}}) {
    EXPECT_EQ(exe_installer_command(context(c.mode), "C:\\Temp\\.tmpAb12Cd\\setup.exe"),
              (CommandLine{powershell,
                           {"-NoProfile", "-WindowStyle", "Hidden", "Start-Process",
                            "\"C:\\Temp\\.tmpAb12Cd\\setup.exe\"", "-ArgumentList", c.options}}))
        << c.options;
  }
}

TEST(WindowsInstallCommands, InstallerPackageInEachMode) {
  struct Case {
    WindowsInstallMode mode;
    const char* option;
  };
  for (const Case& c : {Case{WindowsInstallMode::passive, "/passive"},
                        Case{WindowsInstallMode::quiet, "/quiet"}, Case{WindowsInstallMode::basic, "/qb+"}}) {
    const std::string package = "C:\\Temp\\.tmpAb12Cd\\quorvane.msi";
    // The MSI runs msiexec /i under PowerShell with -Wait and then starts the installed executable
    // again; the package path stands between three quote characters on each side, and the mode
    // option sits between commas in one argument.
    EXPECT_EQ(msi_powershell_command(context(c.mode), package),
              (CommandLine{powershell,
                           {"-NoProfile", "-WindowStyle", "Hidden", "Start-Process", "-Wait", "-FilePath",
                            "$Env:SYSTEMROOT\\System32\\msiexec.exe", "-ArgumentList", "/i,",
                            "\"\"\"C:\\Temp\\.tmpAb12Cd\\quorvane.msi\"\"\"",
                            std::string(", ") + c.option + ", /promptrestart;", "Start-Process",
                            "\"C:\\Program Files\\Quorvane\\quorvane.exe\""}}))
        << c.option;
    // The direct form calls msiexec.exe itself, with the path unquoted and each option a separate
    // argument.
    EXPECT_EQ(
        msi_direct_command(context(c.mode), package),
        (CommandLine{"C:\\Windows\\System32\\msiexec.exe", {"/i", package, c.option, "/promptrestart"}}))
        << c.option;
  }
}

TEST(WindowsInstallCommands, WithoutSystemRootAndWithExtraArguments) {
  // Without a system root the programs are named without a folder, and extra arguments follow the
  // mode option. Index 10 is the option argument: -NoProfile is 0, -Wait 4, "/i," 8, the quoted
  // package 9.
  WindowsInstallContext bare = context(WindowsInstallMode::passive, std::nullopt);
  bare.installer_arguments = {"/D=C:\\Q"};
  EXPECT_EQ(exe_installer_command(bare, "s.exe").program, "powershell.exe");
  EXPECT_EQ(exe_installer_command(bare, "s.exe").arguments.back(), "/P, /R, /D=C:\\Q");
  EXPECT_EQ(msi_powershell_command(bare, "p.msi").arguments[10], ", /passive, /D=C:\\Q, /promptrestart;");
  EXPECT_EQ(msi_direct_command(bare, "p.msi"),
            (CommandLine{"msiexec.exe", {"/i", "p.msi", "/passive", "/D=C:\\Q", "/promptrestart"}}));
}

TEST(WindowsInstallCommands, ElevatedTask) {
  // The executable C:\Program Files\Quorvane\quorvane.exe gives the name "Update quorvane - Skip
  // UAC".
  std::string name = elevated_task_name("C:\\Program Files\\Quorvane\\quorvane.exe");
  EXPECT_EQ(name, "Update quorvane - Skip UAC");
  EXPECT_EQ(elevated_task_query(name),
            (CommandLine{"schtasks", {"/QUERY", "/TN", "Update quorvane - Skip UAC"}}));
  EXPECT_EQ(elevated_task_run(name),
            (CommandLine{"schtasks", {"/RUN", "/TN", "Update quorvane - Skip UAC"}}));
}

// Answers as scripted and records what it was asked to do.
class ScriptedLauncher final : public platform::ProcessLauncher {
 public:
  // Reports a start as successful only for programs in `startable`; with an empty set every start
  // fails.
  bool start(const CommandLine& command) override {
    log.push_back("start " + command.program);
    started.push_back(command);
    return startable.count(command.program) > 0;
  }
  // Answers by first argument, so /QUERY and /RUN get separate codes; no entry means the program
  // could not be run. arguments[0] is read directly, so every command passed here needs an
  // argument.
  std::optional<int> run(const CommandLine& command) override {
    log.push_back("run " + command.program + " " + command.arguments[0]);
    auto it = exit_codes.find(command.arguments[0]);
    return it == exit_codes.end() ? std::nullopt : std::optional<int>(it->second);
  }
  // Records the code instead of ending the test process.
  void end_process(int code) override { log.push_back("end " + std::to_string(code)); }

  std::set<std::string> startable;
  std::map<std::string, int> exit_codes;  // by first argument ("/QUERY", "/RUN")
  // One line per call in call order; tests compare the whole list.
  std::vector<std::string> log;
  // Full command lines of starts, for checking where the installer path landed.
  std::vector<CommandLine> started;
};

class WindowsPackageInstall : public ::testing::Test {
 protected:
  // The readme beside the installer makes the installer pick its file by name among others.
  std::filesystem::path extracted_with(const std::string& name) {
    std::filesystem::path folder = temp.path() / ".tmpAb12Cd";
    std::filesystem::create_directories(folder);
    testing::write_file(folder / "readme.txt", "r");
    testing::write_file(folder / name, "installer");
    return folder;
  }
  // A fresh installer on each call, over the shared launcher, with passive mode and only
  // with_elevated_task set on the manifest.
  InstallOutcome install(const std::filesystem::path& folder, bool elevated) {
    WindowsPackageInstaller installer(context(WindowsInstallMode::passive), launcher);
    UpdateManifest manifest;
    manifest.with_elevated_task = elevated;
    return installer.install(folder, manifest).value();  // a Windows install step never fails with a text
  }

  testing::TempFolder temp;
  ScriptedLauncher launcher;
};

// PowerShell can start, so the executable is handed over and the process ends with 0.
TEST_F(WindowsPackageInstall, StartsAnInstallerProgramAndEnds) {
  launcher.startable = {powershell};
  EXPECT_EQ(install(extracted_with("setup.exe"), false), InstallOutcome::handed_over);
  EXPECT_EQ(launcher.log, (std::vector<std::string>{std::string("start ") + powershell, "end 0"}));
}

TEST_F(WindowsPackageInstall, StopsWhenTheInstallerProgramCannotStart) {
  // Nothing can start: a failed start is the last entry, with no fallback for an executable and no
  // end.
  EXPECT_EQ(install(extracted_with("setup.exe"), false), InstallOutcome::stopped);
  EXPECT_EQ(launcher.log, (std::vector<std::string>{std::string("start ") + powershell}));
}

TEST_F(WindowsPackageInstall, FallsBackToMsiexecWithoutPowerShell) {
  // Both starts report failure here, as `startable` is empty, and the expected outcome is still
  // handed_over with end 0.
  EXPECT_EQ(install(extracted_with("quorvane.msi"), false), InstallOutcome::handed_over);
  EXPECT_EQ(launcher.log, (std::vector<std::string>{std::string("start ") + powershell,
                                                    "start C:\\Windows\\System32\\msiexec.exe", "end 0"}));
}

TEST_F(WindowsPackageInstall, UsesTheElevatedTaskWhenItExists) {
  auto folder = extracted_with("quorvane.msi");
  // Both schtasks calls exit with 0, so nothing starts directly; before the task runs the package
  // is moved to the extraction folder's parent.
  launcher.exit_codes = {{"/QUERY", 0}, {"/RUN", 0}};
  EXPECT_EQ(install(folder, true), InstallOutcome::handed_over);
  EXPECT_EQ(launcher.log, (std::vector<std::string>{"run schtasks /QUERY", "run schtasks /RUN", "end 0"}));
  // The task finds the package beside the extraction folder, named after the executable.
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "quorvane.msi"));
}

TEST_F(WindowsPackageInstall, InstallsTheMovedPackageWhenTheTaskFails) {
  auto folder = extracted_with("quorvane.msi");
  launcher.startable = {powershell};
  // /RUN exits with 1, so the normal PowerShell install follows, using the package at its new
  // place, which argument 9 quotes.
  launcher.exit_codes = {{"/QUERY", 0}, {"/RUN", 1}};
  EXPECT_EQ(install(folder, true), InstallOutcome::handed_over);
  EXPECT_EQ(launcher.log, (std::vector<std::string>{"run schtasks /QUERY", "run schtasks /RUN",
                                                    std::string("start ") + powershell, "end 0"}));
  EXPECT_EQ(launcher.started.at(0).arguments.at(9),
            "\"\"\"" + (temp.path() / "quorvane.msi").string() + "\"\"\"");
}

// A task that cannot do its part leaves the install to the normal path, never to nobody.
TEST_F(WindowsPackageInstall, GoesOnWithTheNormalInstallWhenTheTaskCannotRun) {
  struct Case {
    const char* what;
    bool block_the_move;
    std::vector<std::string> log;
    const char* installed_package;  // below the temporary folder
    const char* error_line;
  };
  const std::string start_powershell = std::string("start ") + powershell;
  // With no /RUN code the task cannot be started; with the move blocked, /RUN is never tried and
  // the package installs from the extraction folder.
  const Case cases[] = {
      {"the task cannot be started", false,
       {"run schtasks /QUERY", "run schtasks /RUN", start_powershell, "end 0"}, "quorvane.msi",
       "failed to start updater task\n"},
      {"the package cannot be moved", true, {"run schtasks /QUERY", start_powershell, "end 0"},
       ".tmpAb12Cd/quorvane.msi", "Unable to move update MSI\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder case_temp;
    std::filesystem::path folder = case_temp.path() / ".tmpAb12Cd";
    std::filesystem::create_directories(folder);
    testing::write_file(folder / "quorvane.msi", "installer");
    if (c.block_the_move) {  // a folder that is not empty stands where the package should go
      std::filesystem::create_directories(case_temp.path() / "quorvane.msi");
      testing::write_file(case_temp.path() / "quorvane.msi" / "in-the-way", "x");
    }
    // Reset for each case so logs and starts do not carry over.
    launcher = {};
    launcher.startable = {powershell};
    launcher.exit_codes = {{"/QUERY", 0}};  // and no exit code of "/RUN": it cannot be started
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(install(folder, true), InstallOutcome::handed_over);
    // The task failure is reported as one line on standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error_line);
    EXPECT_EQ(launcher.log, c.log);
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].arguments.at(9),
              "\"\"\"" + (case_temp.path() / c.installed_package).string() + "\"\"\"");
  }
}

TEST_F(WindowsPackageInstall, ExtensionsInAnyLetterCase) {
  struct Case {
    const char* name;
    std::size_t path_argument;  // where the installer's path stands in the PowerShell command
    const char* quote;
  };
  // Extension matching ignores letter case: SETUP.EXE takes the executable path, at argument 4 in
  // single quotes, and Quorvane.Msi the MSI path, at argument 9 in triple quotes.
  for (const Case& c : {Case{"SETUP.EXE", 4, "\""}, Case{"Quorvane.Msi", 9, "\"\"\""}}) {
    SCOPED_TRACE(c.name);
    testing::TempFolder case_temp;
    std::filesystem::path folder = case_temp.path() / ".tmpAb12Cd";
    std::filesystem::create_directories(folder);
    testing::write_file(folder / c.name, "installer");
    launcher = {};
    launcher.startable = {powershell};
    EXPECT_EQ(install(folder, false), InstallOutcome::handed_over);
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].arguments.at(c.path_argument),
              c.quote + (folder / c.name).string() + c.quote);
  }
}

TEST_F(WindowsPackageInstall, SkipsTheTaskThatDoesNotExist) {
  launcher.startable = {powershell};
  // /QUERY exits with 1, so the task counts as absent, /RUN is never called and the normal install
  // follows.
  launcher.exit_codes = {{"/QUERY", 1}};
  EXPECT_EQ(install(extracted_with("quorvane.msi"), true), InstallOutcome::handed_over);
  EXPECT_EQ(launcher.log,
            (std::vector<std::string>{"run schtasks /QUERY", std::string("start ") + powershell, "end 0"}));
}

TEST_F(WindowsPackageInstall, InstallsNothingWithoutAnInstaller) {
  // A folder holding only a .dll and readme.txt has no installer, so nothing is logged.
  EXPECT_EQ(install(extracted_with("quorvane.dll"), false), InstallOutcome::nothing_installed);
  EXPECT_TRUE(launcher.log.empty());
}

}  // namespace
}  // namespace quorvane::updater
