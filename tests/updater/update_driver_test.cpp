// The updater's commands through the whole native side, with the update server's answers from a
// file and Windows PowerShell's stand-in in the system folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "support/temp_folder.h"

namespace qm::test {
namespace {

const std::string kFeed = "http://127.0.0.1:8123/latest.json";
const std::string kInstaller = "http://127.0.0.1:8123/d/Quillomead%20Setup.exe";

std::string hex(const Sha256Digest& digest) {
  std::string out;
  for (const auto byte : digest) {
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 0xf];
  }
  return out;
}

std::optional<std::string> file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UpdateDriver {
 public:
  UpdateDriver(const TempFolder& temp, const std::filesystem::path& system_folder) {
    LaunchOptions options;
    options.program = "/usr/bin/env";
    options.arguments = {
        "VMG_UPDATE_DEV=1", "QUILLOMEAD_UPDATE_FEED=" + kFeed,       "TMPDIR=" + temp.str(),
        QM_UPDATE_DRIVER,   (temp.path() / "answers.json").string(), system_folder.string()};
    auto launched = system_process_launcher().launch(options);
    EXPECT_TRUE(launched.ok());
    if (!launched) return;
    child_ = std::move(launched).value();
    output_ = child_->take_output();
    lines_ = std::make_unique<LineReader>(*output_, 65536);
  }

  // Sends one command and reads up to its answer; the lines before it are kept in `seen`.
  Json call(int id, const std::string& command, const Json& args = Json::object()) {
    EXPECT_TRUE(child_->write_line(dump_json(Json{{"id", id}, {"cmd", command}, {"args", args}})));
    for (;;) {
      auto line = lines_->next();
      if (!line || !line->has_value()) return Json("no answer");
      auto parsed = parse_json(**line);
      if (!parsed) return Json("not JSON: " + **line);
      if (parsed->contains("id") && (*parsed)["id"] == id) return *parsed;
      seen.push_back(*parsed);
    }
  }

  int finish() {
    child_->close_input();
    while (true) {
      auto line = lines_->next();
      if (!line || !line->has_value()) break;
    }
    EXPECT_TRUE(child_->wait().ok());
    return child_->exit_code().value_or(-1);
  }

  std::vector<Json> seen;

 private:
  std::unique_ptr<Child> child_;
  std::unique_ptr<ByteSource> output_;
  std::unique_ptr<LineReader> lines_;
};

Json ok(const Json& value) {
  return Json{{"ok", true}, {"value", value}};
}
Json without_id(Json line) {
  line.erase("id");
  return line;
}

TEST(UpdateDriver, ChecksPromptsAndHandsTheInstallerToPowershell) {
  TempFolder temp;
  const std::string installer = "MZ the installer of 1.5.0";
  const auto digest =
      sha256({reinterpret_cast<const std::uint8_t*>(installer.data()), installer.size()});
  const Json feed{{"version", "1.5.0"},    {"url", kInstaller},  {"size", installer.size()},
                  {"sha256", hex(digest)}, {"notes", "Better."}, {"silent_args", ""}};
  std::ofstream(temp.path() / "answers.json")
      << dump_json(Json{{kFeed, {{"chunks", {dump_json(feed)}}}},
                        {kInstaller, {{"chunks", {installer.substr(0, 5), installer.substr(5)}}}}});
  const auto powershell_folder = temp.path() / "system/WindowsPowerShell/v1.0";
  std::filesystem::create_directories(powershell_folder);
  std::filesystem::copy_file(QM_POWERSHELL_STAND_IN, powershell_folder / "powershell.exe");

  UpdateDriver driver(temp, temp.path() / "system");
  const Json available{
      {"kind", "available"}, {"current", "1.4.0"}, {"version", "1.5.0"}, {"notes", "Better."}};
  EXPECT_EQ(without_id(driver.call(1, "update_pending")), ok(nullptr));
  EXPECT_EQ(without_id(driver.call(2, "update_check", {{"manual", false}})), ok(available));
  EXPECT_EQ(without_id(driver.call(3, "update_check", {{"manual", false}}))["value"]["kind"],
            "skipped");
  EXPECT_EQ(without_id(driver.call(4, "update_pending")), ok(available));
  EXPECT_EQ(without_id(driver.call(5, "update_check", {{"manual", "yes"}}))["ok"], false);
  EXPECT_EQ(without_id(driver.call(6, "update_show_prompt")), ok(nullptr));
  EXPECT_EQ(without_id(driver.call(7, "update_install")), ok(nullptr));
  EXPECT_EQ(driver.finish(), 0);

  std::vector<Json> progress;
  for (const auto& line : driver.seen) {
    if (line.value("event", "") == "update-progress") progress.push_back(line["payload"]);
  }
  EXPECT_EQ(progress,
            (std::vector<Json>{"Downloading the update\u2026", "Downloading the update\u2026 20%",
                               "Downloading the update\u2026 100%",
                               "Installing \u2014 Quillomead will close and reopen by "
                               "itself."}));
  const auto folder = temp.path() / "VessimoranUpdates/quillomead";
  EXPECT_EQ(file_text(folder / "Quillomead_20Setup.exe"), installer);

  // The stand-in runs on its own; its record appears whole once it has read its arguments.
  const auto record_path = powershell_folder / "record.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(record_path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(file_text(record_path),
            "-NoProfile\n-ExecutionPolicy\nBypass\n-WindowStyle\nHidden\n-File\n" +
                (folder / "run-update.ps1").string() + "\n");
  const auto script = file_text(powershell_folder / "script.ps1");
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->starts_with("\xEF\xBB\xBF$ErrorActionPreference = 'SilentlyContinue'\r\n"));
  EXPECT_NE(script->find("-ArgumentList '/S' -PassThru -Wait"), std::string::npos);
}

TEST(UpdateDriver, WithoutPowershellTheHandOffFails) {
  TempFolder temp;
  const std::string installer = "MZ";
  const auto digest =
      sha256({reinterpret_cast<const std::uint8_t*>(installer.data()), installer.size()});
  const Json feed{{"version", "2"}, {"url", kInstaller}, {"size", 2}, {"sha256", hex(digest)}};
  std::ofstream(temp.path() / "answers.json") << dump_json(
      Json{{kFeed, {{"chunks", {dump_json(feed)}}}}, {kInstaller, {{"chunks", {installer}}}}});
  UpdateDriver driver(temp, temp.path() / "no-system");
  EXPECT_EQ(without_id(driver.call(1, "update_install")),
            (Json{{"ok", false}, {"error", "No update is waiting."}}));
  EXPECT_EQ(without_id(driver.call(2, "update_check", {{"manual", true}}))["value"]["kind"],
            "available");
  EXPECT_EQ(without_id(driver.call(3, "update_install")),
            (Json{{"ok", false}, {"error", "program not found"}}));
  EXPECT_EQ(without_id(driver.call(4, "update_skip", {{"version", "2"}})), ok(nullptr));
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace qm::test
