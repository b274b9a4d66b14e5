// The PowerShell script that waits for the program to end, runs the installer quietly and starts
// the program again, and the command line that starts it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::updater {

// A single-quoted PowerShell literal: every quote character PowerShell knows is doubled.
std::string quote_for_powershell(std::string_view text);

// The feed's quiet-install arguments as given, or "/S" when they are blank.
std::string installer_args(std::string_view silent_args);

struct InstallScriptFacts {
  std::filesystem::path updates_folder;
  std::filesystem::path installer_path;
  std::string installer_args;
  std::filesystem::path program_path;
  unsigned long long process_id = 0;
};

// The script's bytes: a UTF-8 byte-order mark (so that Windows PowerShell reads paths beyond
// ASCII as UTF-8), then the eleven lines joined by CR LF, with no line break after the last.
std::string install_script(const InstallScriptFacts& facts);

inline constexpr std::string_view kInstallScriptName = "run-update.ps1";
inline constexpr std::string_view kUpdateLogName = "update.log";

// Windows PowerShell in the system folder.
std::filesystem::path powershell_path(const std::filesystem::path& system_folder);
std::vector<std::string> powershell_arguments(const std::filesystem::path& script);

}  // namespace qm::updater
