// The install step of quillomead-driver.exe on Windows: the installer fetched through WinHTTP from
// the loopback server (plain http on 127.0.0.1 with VMG_UPDATE_DEV=1), verified, the install
// script written, and Windows PowerShell started from the system folder, where the test run has
// put a stand-in that records how it was started. The temporary folder and the program's folder
// hold blanks, apostrophes and characters beyond ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/loopback_http_server.h"
#include "support/scoped_variable.h"
#include "support/temp_folder.h"
#include "updater/download.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr wchar_t kReleaseEvent[] = L"Local\\QuillomeadPowerShellStandIn.Release";

std::string hex_digest(const std::string& bytes) {
  const auto digest = sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string out;
  for (const auto byte : digest) {
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 0xf];
  }
  return out;
}

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The text of the single-quoted PowerShell literal that `line` holds after `before`; none when
// there is no such literal.
std::optional<std::string> literal_after(std::string_view line, std::string_view before) {
  const auto at = line.find(before);
  if (at == std::string_view::npos || line.substr(at + before.size()).front() != '\'') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = at + before.size() + 1; i < line.size(); ++i) {
    if (line[i] != '\'') {
      text += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '\'') {
      text += '\'';
      ++i;
    } else {
      return text;
    }
  }
  return std::nullopt;
}

std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// A driver run as a test talks to it: requests written one at a time, every output line kept as
// it arrives, and the end of its output seen.
class Driver {
 public:
  explicit Driver(const fs::path& program) {
    auto launched = system_process_launcher().launch({.program = program});
    EXPECT_TRUE(launched.ok()) << (launched.ok() ? "" : launched.error().message);
    if (!launched) return;
    child_ = std::move(launched).value();
    reader_ = std::thread([this, output = child_->take_output()] {
      LineReader lines(*output, 1 << 16);
      for (;;) {
        auto line = lines.next();
        std::lock_guard lock(mutex_);
        if (!line.ok() || !line->has_value()) break;
        auto parsed = parse_json(**line);
        lines_.push_back(parsed ? *parsed : Json(**line));
        changed_.notify_all();
      }
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~Driver() {
    if (child_) {
      (void)child_->terminate();
      (void)child_->wait();
    }
    if (reader_.joinable()) reader_.join();
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The index of the first line from `from` on that `match` accepts; none within `limit`.
  template <class Match>
  std::optional<std::size_t> wait_for(Match match, std::size_t from = 0,
                                      std::chrono::milliseconds limit = 60s) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (match(lines_[i])) {
          found = i;
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  // Sends one request and answers its reply line, or null when none came.
  Json call(int id, const std::string& command, const Json& args = Json::object()) {
    if (!child_ ||
        !child_->write_line(dump_json(Json{{"id", id}, {"cmd", command}, {"args", args}}))) {
      return nullptr;
    }
    const auto at =
        wait_for([id](const Json& line) { return line.is_object() && line.value("id", -1) == id; });
    return at ? line(*at) : Json(nullptr);
  }

  Json line(std::size_t index) {
    std::lock_guard lock(mutex_);
    return lines_.at(index);
  }
  std::vector<Json> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  void close_input() { child_->close_input(); }
  // Whether the driver's output reached its end within `limit`.
  bool output_ends_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ended_; });
  }
  std::optional<int> exit_code() {
    if (!child_ || !child_->wait()) return std::nullopt;
    auto code = child_->exit_code();
    child_.reset();
    if (!code) return std::nullopt;
    return *code;
  }

 private:
  std::unique_ptr<Child> child_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  bool ended_ = false;
};

Json ok(const Json& value) {
  return Json{{"ok", true}, {"value", value}};
}
Json error(std::string_view sentence) {
  return Json{{"ok", false}, {"error", sentence}};
}
Json without_id(Json line) {
  if (line.is_object()) line.erase("id");
  return line;
}

std::wstring wide(const std::string& utf8) {
  return utf8_path(utf8).wstring();
}

// A driver copy in a folder of an awkward name, with its temporary folder and data folders in a
// fresh folder, the development switch on and the feed on the loopback server.
class UpdateInstallTest : public ::testing::Test {
 protected:
  UpdateInstallTest()
      : temp_folder_(folder_.path() / utf8_path("T\xC3\xABmp 'Zo\xC3\xAB' \xE2\x98\x83")),
        program_(folder_.path() / utf8_path("Zo\xC3\xAB's app \xF0\x9D\x84\x9E") /
                 "quillomead-driver.exe"),
        tmp_(L"TMP", temp_folder_.wstring()),
        temp_(L"TEMP", temp_folder_.wstring()),
        local_(L"LOCALAPPDATA", (folder_.path() / "local").wstring()),
        roaming_(L"APPDATA", (folder_.path() / "roaming").wstring()),
        dev_(L"VMG_UPDATE_DEV", L"1"),
        feed_(L"QUILLOMEAD_UPDATE_FEED", wide(server_.base_url() + "/feed.json")) {
    fs::create_directories(temp_folder_);
    fs::create_directories(program_.parent_path());
    fs::copy_file(QM_DRIVER, program_);
  }

  fs::path updates_folder() const { return temp_folder_ / "VessimoranUpdates" / "quillomead"; }

  // The feed names the installer at /files/NAME, which the server answers with `response`.
  void serve(const Json& feed, const std::string& name, const Json& response) {
    server_.set_routes(
        Json::array({{{"method", "GET"},
                      {"path", "/feed.json"},
                      {"response", {{"status", 200}, {"body", dump_json(feed)}}}},
                     {{"method", "GET"}, {"path", "/files/" + name}, {"response", response}}}));
  }
  std::string installer_url(const std::string& name) const {
    return server_.base_url() + "/files/" + name;
  }

  test::TempFolder folder_;
  test::LoopbackHttpServer server_;
  const fs::path temp_folder_;
  const fs::path program_;

 private:
  test::ScopedVariable tmp_, temp_, local_, roaming_, dev_, feed_;
};

TEST_F(UpdateInstallTest, OnlyTheVerifiedInstallerFromTheLoopbackServerIsKept) {
  const std::string installer = "MZ installer of the next version\n";
  const std::string digest = hex_digest(installer);
  const Json whole = {{"status", 200}, {"body", installer}};
  const std::string name = "Quillomead-setup-1.5.exe";
  struct Case {
    const char* what;
    Json feed;  // the fields besides version
    Json response;
    std::string answer;
  };
  const Case cases[] = {
      {"wrong digest",
       {{"url", installer_url(name)}, {"size", installer.size()}, {"sha256", hex_digest("other")}},
       whole,
       std::string(updater::kMismatchText)},
      {"one byte more than the size",
       {{"url", installer_url(name)}, {"size", installer.size() - 1}, {"sha256", digest}},
       whole,
       std::string(updater::kMismatchText)},
      {"one byte less than the size",
       {{"url", installer_url(name)}, {"size", installer.size() + 1}, {"sha256", digest}},
       whole,
       std::string(updater::kMismatchText)},
      {"connection closed mid-body",
       {{"url", installer_url(name)}, {"size", installer.size()}, {"sha256", digest}},
       {{"status", 200}, {"body", installer.substr(0, 10)}, {"content_length", installer.size()}},
       std::string(updater::kNoConnectionText)},
      {"not found",
       {{"url", installer_url(name)}, {"size", installer.size()}, {"sha256", digest}},
       {{"status", 404}},
       std::string(updater::kNoConnectionText)},
      {"https on the loopback address",
       {{"url", "https://127.0.0.1:" + std::to_string(server_.port()) + "/files/" + name},
        {"size", installer.size()},
        {"sha256", digest}},
       whole,
       updater::not_from_update_server_text()},
      {"digest one digit short",
       {{"url", installer_url(name)}, {"size", installer.size()}, {"sha256", digest.substr(1)}},
       whole,
       std::string(updater::kIncompleteText)},
  };
  Driver driver(program_);
  int id = 0;
  int minor = 0;
  for (const auto& c : cases) {
    const std::string version = "1.5." + std::to_string(++minor);
    Json feed = c.feed;
    feed["version"] = version;
    serve(feed, name, c.response);
    // A file of the installer's name from an earlier attempt goes too.
    test::write_bytes(updates_folder() / name, "left by an earlier attempt");
    EXPECT_EQ(without_id(driver.call(++id, "update_check", {{"manual", true}}))["value"]["version"],
              version)
        << c.what;
    EXPECT_EQ(without_id(driver.call(++id, "update_install")), error(c.answer)) << c.what;
    const bool refused_before_writing =
        c.answer != updater::kMismatchText && c.answer != updater::kNoConnectionText;
    EXPECT_EQ(fs::exists(updates_folder() / name), refused_before_writing) << c.what;
    EXPECT_FALSE(fs::exists(updates_folder() / "run-update.ps1")) << c.what;
  }
  // Every case that reached the server asked for the installer once.
  int fetched = 0;
  for (const auto& request : server_.requests()) {
    if (request["path"] == "/files/" + name) ++fetched;
  }
  EXPECT_EQ(fetched, 5);
  driver.close_input();
  EXPECT_TRUE(driver.output_ends_within(20s));
  EXPECT_EQ(driver.exit_code(), 0);
}

TEST_F(UpdateInstallTest, HandsTheInstallerToPowershellFromTheSystemFolderAndEnds) {
  const auto system = system_folder();
  ASSERT_TRUE(system);
  const fs::path stand_in = *system / "WindowsPowerShell" / "v1.0";
  std::error_code ignored;
  fs::remove(stand_in / "record.json", ignored);
  fs::remove(stand_in / "script.ps1", ignored);
  // While this event exists the stand-in keeps running until it is set.
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
  ASSERT_NE(release, nullptr);

  // About 300 KB, so that WinHTTP hands it over in several pieces.
  std::string part = "MZ";
  for (int i = 0; i < 64; ++i) part += static_cast<char>('a' + i % 26);
  std::string installer;
  for (int i = 0; i < 4500; ++i) installer += part;
  const std::string name = "Quillomead-setup-1.6.0.exe";
  const std::string silent_args = "/D=C:\\Zo\xC3\xAB's place";
  std::string upper_digest = hex_digest(installer);
  for (auto& c : upper_digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  serve({{"version", "1.6.0"},
         {"url", installer_url(name)},
         {"size", installer.size()},
         {"sha256", upper_digest + "\n"},
         {"notes", "Faster."},
         {"silent_args", silent_args}},
        name, {{"status", 200}, {"body", part}, {"body_repeat", 4500}});

  Driver driver(program_);
  EXPECT_EQ(without_id(driver.call(1, "update_check", {{"manual", true}})),
            ok({{"kind", "available"},
                {"current", "1.4.0"},
                {"version", "1.6.0"},
                {"notes", "Faster."}}));
  EXPECT_EQ(without_id(driver.call(2, "update_show_prompt")), ok(nullptr));
  EXPECT_EQ(without_id(driver.call(3, "update_install")), ok(nullptr));
  const auto answered = driver.wait_for(
      [](const Json& line) { return line.is_object() && line.value("id", 0) == 3; });
  ASSERT_TRUE(answered);
  // The program asks to end by itself after the hand-off.
  const auto exit_line = driver.wait_for(
      [](const Json& line) { return line.is_object() && line.value("shell", "") == "exit"; },
      *answered, 20s);
  ASSERT_TRUE(exit_line) << "no exit request after the hand-off";
  EXPECT_EQ(driver.line(*exit_line), (Json{{"shell", "exit"}, {"code", 0}}));

  // Progress: the first text, rising multiples of 5 up to 100, then the install text.
  std::vector<std::string> progress;
  for (const auto& line : driver.lines()) {
    if (line.is_object() && line.value("event", "") == "update-progress") {
      EXPECT_EQ(line.value("window", ""), "update");
      progress.push_back(line["payload"].get<std::string>());
    }
  }
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), updater::kDownloadingText);
  EXPECT_EQ(progress.back(), "Installing \u2014 Quillomead will close and reopen by itself.");
  EXPECT_EQ(progress[progress.size() - 2], updater::progress_text(100));
  int last = -1;
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    const std::string prefix = std::string(updater::kDownloadingText) + " ";
    ASSERT_TRUE(progress[i].starts_with(prefix) && progress[i].ends_with("%")) << progress[i];
    const int percent = std::stoi(progress[i].substr(prefix.size()));
    EXPECT_EQ(percent % 5, 0) << progress[i];
    EXPECT_GT(percent, last) << progress[i];
    last = percent;
  }
  EXPECT_EQ(test::read_bytes(updates_folder() / name), installer);

  // The stand-in runs on its own; its record appears whole once it has read its arguments.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(stand_in / "record.json"); }, 30s))
      << "no record of the PowerShell stand-in in " << utf8_text(stand_in)
      << " (run under scripts/test.d/wine.sh, which puts it there)";
  const auto record = parse_json(test::read_bytes(stand_in / "record.json"));
  ASSERT_TRUE(record);
  const HANDLE powershell = OpenProcess(SYNCHRONIZE, FALSE, (*record)["process_id"].get<DWORD>());
  ASSERT_NE(powershell, nullptr);

  // The driver's output ends while PowerShell still runs: PowerShell holds no handle of it.
  driver.close_input();
  EXPECT_TRUE(driver.output_ends_within(20s)) << "PowerShell holds the program's output";
  EXPECT_EQ(WaitForSingleObject(powershell, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(powershell, 20'000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(powershell);
  CloseHandle(release);
  EXPECT_EQ(driver.exit_code(), 0);

  const fs::path script_path = updates_folder() / "run-update.ps1";
  EXPECT_EQ((*record)["arguments"],
            Json({"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File",
                  utf8_text(script_path)}));
  // Each standard handle is the null device.
  for (const char* stream : {"input", "output", "error"}) {
    EXPECT_EQ((*record)["standard_handles"][stream], "char") << stream;
  }

  // The script PowerShell was handed, as it read it from the path on its command line.
  const std::string script = test::read_bytes(stand_in / "script.ps1");
  EXPECT_EQ(script, test::read_bytes(script_path));
  ASSERT_TRUE(script.starts_with("\xEF\xBB\xBF")) << "no UTF-8 byte-order mark";
  EXPECT_FALSE(script.ends_with("\n"));
  const auto lines = split_crlf(script.substr(3));
  ASSERT_EQ(lines.size(), 11u) << script;
  const std::string parent = std::to_string((*record)["parent_process_id"].get<DWORD>());
  EXPECT_EQ(lines[3],
            "Note 'helper started; waiting for Quillomead (PID " + parent + ") to close'");
  EXPECT_EQ(lines[4], "Wait-Process -Id " + parent + " -Timeout 30");
  const auto log = literal_after(lines[1], "$log = ");
  ASSERT_TRUE(log) << lines[1];
  EXPECT_EQ(utf8_path(*log), updates_folder() / "update.log");
  const auto installer_path = literal_after(lines[6], "-FilePath ");
  ASSERT_TRUE(installer_path) << lines[6];
  EXPECT_EQ(test::read_bytes(utf8_path(*installer_path)), installer) << *installer_path;
  EXPECT_EQ(literal_after(lines[6], "-ArgumentList "), silent_args);
  const auto program = literal_after(lines[9], "-FilePath ");
  ASSERT_TRUE(program) << lines[9];
  EXPECT_TRUE(fs::equivalent(utf8_path(*program), program_)) << *program;
}

}  // namespace
}  // namespace qm
