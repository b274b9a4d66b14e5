/*
 * Checks the text of the PowerShell script that waits for the program to close, runs the installer
 * and starts the program again, along with the command line that runs that script. Paths and
 * arguments enter the script as single-quoted literals, so the quoting is tested alone first and
 * then inside the whole script. Nothing is executed: the tests compare strings.
 */
#include "updater/install_script.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace qm::updater {
namespace {

// Splits at CR LF only, so a lone line feed would stay inside an entry. The text after the last
// break is an entry too, even when empty.
std::vector<std::string> lines_of(std::string script) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = script.find("\r\n", start);
    // On the last round `end` is npos, and the huge count that results makes substr take all that
    // is left.
    lines.push_back(script.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

TEST(QuoteForPowershell, DoublesEveryQuoteCharacter) {
  // PowerShell accepts the curly quotes U+2018 to U+201B as single quotes too, so each of them is
  // doubled like the apostrophe. Double quotes, $ and the backtick have no special meaning inside
  // such a literal and stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"/S", "'/S'"},
      {"O'Brien", "'O''Brien'"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
      {"\"$(x)\" `n", "'\"$(x)\" `n'"},
      {"\u00e9\u201Cq\u201D", "'\u00e9\u201Cq\u201D'"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_for_powershell(text), quoted) << text;
}

// Blank includes spaces and tabs. Other text is passed on untrimmed.
TEST(InstallerArgs, BlankMeansQuietDefault) {
  EXPECT_EQ(installer_args(""), "/S");
  EXPECT_EQ(installer_args("   \t"), "/S");
  EXPECT_EQ(installer_args(" /VERYSILENT /NORESTART "), " /VERYSILENT /NORESTART ");
}

// The path as the script's literal holds it (the apostrophe doubled), in this system's separators.
std::string quoted_path(const std::filesystem::path& path) {
  std::string text = utf8::path_text(path);
  // After the insertion the pair occupies `at` and `at + 1`, so the search resumes at `at + 2`;
  // from `at + 1` it would find the same apostrophe for ever. In o'neil the quote at 1 gives
  // o''neil and the search goes on at 3.
  for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2)) {
    text.insert(at, 1, '\'');
  }
  return text;
}

TEST(InstallScript, ElevenLinesWithByteOrderMark) {
  const std::filesystem::path folder = "/t/Vessimoran Updates/o'neil";
  const auto script = install_script({.updates_folder = folder,
                                      .installer_path = folder / "Quillomead-setup.exe",
                                      .installer_args = "/D='x' \u2019",
                                      .program_path = utf8::to_path("/p/prog \u00e9.exe"),
                                      .process_id = 4242});
  ASSERT_TRUE(script.starts_with("\xEF\xBB\xBF"));
  EXPECT_TRUE(script.ends_with("Note 'started Quillomead again'"));
  // The mark takes three bytes in UTF-8. The script ends without a break, so no empty twelfth
  // entry appears.
  const auto lines = lines_of(script.substr(3));
  const std::vector<std::string> expected = {
      "$ErrorActionPreference = 'SilentlyContinue'",
      "$log = '" + quoted_path(folder / "update.log") + "'",
      "function Note($m) { Add-Content -Path $log -Value ((Get-Date -Format o) + ' ' + $m) }",
      "Note 'helper started; waiting for Quillomead (PID 4242) to close'",
      "Wait-Process -Id 4242 -Timeout 30",
      "Note 'running the installer quietly (/D=''x'' \u2019\u2019)'",
      "$p = Start-Process -FilePath '" + quoted_path(folder / "Quillomead-setup.exe") +
          "' -ArgumentList '/D=''x'' \u2019\u2019' -PassThru -Wait",
      "Note ('installer exit code ' + $p.ExitCode)",
      "Start-Sleep -Seconds 1",
      "Start-Process -FilePath '/p/prog \u00e9.exe'",
      "Note 'started Quillomead again'",
  };
  EXPECT_EQ(lines, expected);
  // Repeats the doubled apostrophe as fixed text, independent of quoted_path, which built the
  // expected lines.
  EXPECT_NE(lines[1].find("/t/Vessimoran Updates/o''neil"), std::string::npos);
  // No lone line feed anywhere: every break is CR LF.
  EXPECT_EQ(script.find('\n'), script.find("\r\n") + 1);
}

TEST(PowershellCommand, FullPathAndArguments) {
  EXPECT_EQ(powershell_path("/sys"),
            std::filesystem::path("/sys/WindowsPowerShell/v1.0/powershell.exe"));
  // The path with a space stays one element without quotes of its own.
  EXPECT_EQ(powershell_arguments("/t/a b/run-update.ps1"),
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                      "Hidden", "-File", "/t/a b/run-update.ps1"}));
}

}  // namespace
}  // namespace qm::updater
