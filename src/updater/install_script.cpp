/*
 * Builds the text of a PowerShell script that waits for the running program to close, runs the
 * installer and starts the program again, and the path and arguments for launching it. Paths and
 * installer arguments enter the script through quote_for_powershell(), so it reads them as literal
 * text.
 */
#include "updater/install_script.h"

#include <array>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::updater {
namespace {

// The apostrophe and the four typographic single quotes that PowerShell also reads as quotes.
constexpr std::array<std::string_view, 5> kQuotes = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};

}  // namespace

// Inside single quotes PowerShell expands nothing, and a doubled quote stands for one: it's
// becomes 'it''s'. Other bytes are copied singly, which leaves longer UTF-8 characters whole.
std::string quote_for_powershell(std::string_view text) {
  std::string out = "'";
  while (!text.empty()) {
    bool quoted = false;
    for (const auto quote : kQuotes) {
      if (text.starts_with(quote)) {
        out += quote;
        out += quote;
        text.remove_prefix(quote.size());
        quoted = true;
        break;
      }
    }
    if (!quoted) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out + "'";
}

std::string installer_args(std::string_view silent_args) {
  // Only a blank text gets the default; anything else is passed on unchanged, outer blanks
  // included.
  if (is_blank(silent_args)) return "/S";
  return std::string(silent_args);
}

std::string install_script(const InstallScriptFacts& facts) {
  const std::string pid = std::to_string(facts.process_id);
  const std::string program = "Quillomead";
  // The order matters: $log and Note must exist before the first note. The wait ends after 30
  // seconds at the latest, and as errors are silenced the script then goes on. -PassThru and -Wait
  // together make the exit code readable; it is only logged, so the program is started again
  // whatever it was.
  const std::array<std::string, 11> lines = {
      "$ErrorActionPreference = 'SilentlyContinue'",
      "$log = " + quote_for_powershell(utf8::path_text(facts.updates_folder / kUpdateLogName)),
      "function Note($m) { Add-Content -Path $log -Value ((Get-Date -Format o) + ' ' + $m) }",
      "Note 'helper started; waiting for " + program + " (PID " + pid + ") to close'",
      "Wait-Process -Id " + pid + " -Timeout 30",
      "Note " +
          quote_for_powershell("running the installer quietly (" + facts.installer_args + ")"),
      "$p = Start-Process -FilePath " +
          quote_for_powershell(utf8::path_text(facts.installer_path)) + " -ArgumentList " +
          quote_for_powershell(facts.installer_args) + " -PassThru -Wait",
      "Note ('installer exit code ' + $p.ExitCode)",
      "Start-Sleep -Seconds 1",
      "Start-Process -FilePath " + quote_for_powershell(utf8::path_text(facts.program_path)),
      "Note 'started " + program + " again'",
  };
  // Windows PowerShell takes a script without this UTF-8 mark to be in the system's ANSI code
  // page, which would garble paths with other letters.
  std::string script = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) script += "\r\n";
    script += lines[i];
  }
  return script;
}

std::filesystem::path powershell_path(const std::filesystem::path& system_folder) {
  return system_folder / "WindowsPowerShell" / "v1.0" / "powershell.exe";
}

std::vector<std::string> powershell_arguments(const std::filesystem::path& script) {
  // -File has to come last, because PowerShell passes whatever follows the script's path to the
  // script. The execution policy given here holds for this one process.
  return {"-NoProfile", "-ExecutionPolicy",     "Bypass", "-WindowStyle", "Hidden",
          "-File",      utf8::path_text(script)};
}

}  // namespace qm::updater
