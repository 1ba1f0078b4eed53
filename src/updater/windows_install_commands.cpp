/*
 * Builds the Windows command lines that install an update, without running any of them. An
 * installer program is started through PowerShell's Start-Process and is not waited for. A package
 * is handed to msiexec, either through PowerShell, which waits and then starts the program again,
 * or through msiexec on its own. A scheduled task named after the executable can be queried and
 * run with schtasks. The install mode picks a fixed option list for each installer kind, and the
 * context's extra installer arguments always follow that list.
 */
#include "updater/windows_install_commands.h"

namespace quorvane::updater {
namespace {

// The separator goes only between items, so an empty vector gives "" and {"/P", "/R"} joined with
// ", " gives "/P, /R".
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : separator) + parts[i];
  return out;
}

// Takes the options by value and appends the caller's extras after them, so the mode's own options
// always come first: quiet with {"/D=x"} gives {"/S", "/R", "/D=x"}.
std::vector<std::string> with_extra(std::vector<std::string> options, const WindowsInstallContext& context) {
  options.insert(options.end(), context.installer_arguments.begin(), context.installer_arguments.end());
  return options;
}

std::vector<std::string> exe_options(const WindowsInstallContext& context) {
  switch (context.mode) {
    case WindowsInstallMode::basic:
      return with_extra({}, context);
    case WindowsInstallMode::quiet:
      return with_extra({"/S", "/R"}, context);
    case WindowsInstallMode::passive:
      break;
  }
  // Reached for passive and also for any mode value outside the listed cases, so both option
  // builders always return a list.
  return with_extra({"/P", "/R"}, context);
}

std::vector<std::string> msiexec_options(const WindowsInstallContext& context) {
  switch (context.mode) {
    case WindowsInstallMode::basic:
      return with_extra({"/qb+"}, context);
    case WindowsInstallMode::quiet:
      return with_extra({"/quiet"}, context);
    case WindowsInstallMode::passive:
      break;
  }
  return with_extra({"/passive"}, context);
}

std::string powershell(const WindowsInstallContext& context) {
  // With system_root "C:\\Windows" this gives
  // "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe". Without it, the bare name is
  // left for the search path to resolve.
  return context.system_root ? *context.system_root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"
                             : "powershell.exe";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The last part of a Windows path (either separator).
std::string file_name(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string without_exe(std::string name) {
  // Only a lowercase ".exe" is cut, so "Q.EXE" stays whole. The size check keeps compare from
  // reading before the start of names shorter than four characters.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

}  // namespace

platform::CommandLine exe_installer_command(const WindowsInstallContext& context,
                                            const std::string& installer_path) {
  // Start-Process has no -Wait here, so PowerShell returns as soon as the installer starts. In
  // basic mode with no extras, -ArgumentList receives an empty string.
  return {powershell(context),
          {"-NoProfile", "-WindowStyle", "Hidden", "Start-Process", quoted(installer_path), "-ArgumentList",
           join(exe_options(context), ", ")}};
}

platform::CommandLine msi_powershell_command(const WindowsInstallContext& context,
                                             const std::string& package_path) {
  // This is one PowerShell command line with two statements split by the ';' after
  // "/promptrestart". The triple quotes keep a quote around a package path with spaces when it
  // reaches msiexec. Because of -Wait, the second Start-Process restarts executable_path only
  // after msiexec ends. For passive and "C:\\t\\q.msi" the tokens are "/i," then
  // "\"\"\"C:\\t\\q.msi\"\"\"" then ", /passive, /promptrestart;". PowerShell expands msiexec's
  // location from $Env:SYSTEMROOT, not from context.system_root.
  return {
      powershell(context),
      {"-NoProfile", "-WindowStyle", "Hidden", "Start-Process", "-Wait", "-FilePath",
       "$Env:SYSTEMROOT\\System32\\msiexec.exe", "-ArgumentList", "/i,", "\"\"\"" + package_path + "\"\"\"",
       ", " + join(msiexec_options(context), ", ") + ", /promptrestart;", "Start-Process",
       quoted(context.executable_path)}};
}

platform::CommandLine msi_direct_command(const WindowsInstallContext& context,
                                         const std::string& package_path) {
  // No shell is involved, so the package path is passed as a single argument without added quotes.
  // The order is /i, the path, the mode options plus extras, then /promptrestart.
  platform::CommandLine command{
      context.system_root ? *context.system_root + "\\System32\\msiexec.exe" : "msiexec.exe",
      {"/i", package_path}};
  // The temporary vector lives for the whole loop, so its strings can be moved out.
  for (std::string& option : msiexec_options(context)) command.arguments.push_back(std::move(option));
  command.arguments.push_back("/promptrestart");
  return command;
}

std::string elevated_task_name(const std::string& executable_path) {
  // "C:\\Apps\\Quorvane\\quorvane.exe" gives "Update quorvane - Skip UAC".
  return "Update " + without_exe(file_name(executable_path)) + " - Skip UAC";
}

// install_msi treats exit status 0 of this query as the task existing.
platform::CommandLine elevated_task_query(const std::string& task_name) {
  return {"schtasks", {"/QUERY", "/TN", task_name}};
}

platform::CommandLine elevated_task_run(const std::string& task_name) {
  return {"schtasks", {"/RUN", "/TN", task_name}};
}

std::filesystem::path elevated_task_package_path(const std::filesystem::path& extracted,
                                                 const std::string& executable_path) {
  // With extracted "/tmp/u/.tmpAb12Cd" this gives "/tmp/u/quorvane.msi", next to the extraction
  // folder rather than inside it.
  return extracted.parent_path() / (without_exe(file_name(executable_path)) + ".msi");
}

}  // namespace quorvane::updater
