// The updater's commands through the whole native side against the loopback servers: the feed
// over plain http or HTTPS, the installer over plain http on 127.0.0.1 with the development switch
// on. quillomead-driver is the program as shipped; quillomead-update-driver is the same with the
// test's certificate authority, a cap on request time and a system folder holding Windows
// PowerShell's stand-in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/backend/file_write.h"
#include "scripted_installer.h"
#include "support/file_text.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"
#include "support/test_authority.h"
#include "update_session.h"
#include "updater/feed.h"

namespace qm::test {
namespace {

const std::string kMismatch =
    "The download didn't match the website's size and SHA-256 check, so it was not installed (the "
    "file was deleted).";
const std::string kOffline = "Couldn't download the update \u2014 are you online?";
const std::string kInstalling = "Installing \u2014 Quillomead will close and reopen by itself.";
const std::string kDownloading = "Downloading the update\u2026";

Json check_answer(const std::string& kind, const std::string& version = "",
                  const std::string& notes = "") {
  return ok_answer(
      Json{{"kind", kind}, {"current", "1.4.0"}, {"version", version}, {"notes", notes}});
}

// A temporary folder, the update server on the loopback address and the environment that points
// the updater at it.
class UpdateServer {
 public:
  UpdateServer() = default;
  explicit UpdateServer(const TestAuthority& authority) : server_(authority) {}

  // Answers GET `path` with `response` from now on.
  void serve(const std::string& path, const Json& response) {
    routes_[path] = response;
    Json list = Json::array();
    for (const auto& [at, answer] : routes_) {
      list.push_back({{"method", "GET"}, {"path", at}, {"response", answer}});
    }
    server_.set_routes(list);
  }
  void offer(const Json& feed) { serve("/latest.json", {{"body", dump_json(feed)}}); }

  std::string url(const std::string& path) const { return server_.base_url() + path; }
  std::map<std::string, std::string> environment() const {
    return {{"VMG_UPDATE_DEV", "1"},
            {"QUILLOMEAD_UPDATE_FEED", url("/latest.json")},
            {"TMPDIR", temp_.str()}};
  }
  std::filesystem::path updates_folder() const {
    return temp_.path() / "VessimoranUpdates" / "quillomead";
  }
  std::vector<Json> requests_for(const std::string& path) const {
    std::vector<Json> found;
    for (const auto& request : server_.requests()) {
      if (request["path"] == path) found.push_back(request);
    }
    return found;
  }
  const TempFolder& temp() const { return temp_; }

 private:
  TempFolder temp_;
  LoopbackHttpServer server_;
  std::map<std::string, Json> routes_;
};

TEST(UpdateDriver, ChecksRemembersPromptsAndSkipsAsTheProgramAnswers) {
  UpdateServer server;
  UpdateSession driver(QM_DRIVER, {}, server.environment());
  EXPECT_EQ(driver.call("update_pending"), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_install"), error_answer("No update is waiting."));
  EXPECT_EQ(driver.call("update_later"), ok_answer(nullptr));

  server.offer({{"version", "1.6.0"}, {"notes", "Faster."}});
  EXPECT_EQ(driver.call("update_check", {{"manual", false}}),
            check_answer("available", "1.6.0", "Faster."));
  EXPECT_EQ(driver.call("update_check", {{"manual", false}}), check_answer("skipped"));
  server.offer({{"version", "1.5.0"}, {"notes", "Smaller."}});
  EXPECT_EQ(driver.call("update_check", {{"manual", true}}),
            check_answer("available", "1.5.0", "Smaller."));
  server.offer({{"version", " 1.4 "}, {"notes", "Old."}});
  EXPECT_EQ(driver.call("update_check", {{"manual", true}}), check_answer("uptodate", " 1.4 "));
  server.serve("/latest.json", {{"status", 404}});
  EXPECT_EQ(driver.call("update_check", {{"manual", true}}), check_answer("error"));
  server.serve("/latest.json", {{"body", R"({"version":"1.5.0"} {})"}});
  EXPECT_EQ(driver.call("update_check", {{"manual", true}}), check_answer("error"));
  EXPECT_EQ(driver.call("update_check", {{"manual", "yes"}})["ok"], false);
  EXPECT_EQ(driver.call("update_pending"), check_answer("available", "1.5.0", "Smaller."));

  EXPECT_EQ(driver.call("update_show_prompt"), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_show_prompt"), ok_answer(nullptr));
  EXPECT_EQ(driver.events("update-refresh"), std::vector<Json>{nullptr});
  EXPECT_EQ(driver.call("update_skip", {{"version", "1.5.0"}}), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_later"), ok_answer(nullptr));
  EXPECT_EQ(driver.finish(), 0);

  std::vector<Json> windows;
  for (const auto& line : driver.seen) {
    if (line.contains("shell")) windows.push_back(line);
  }
  EXPECT_EQ(windows, (std::vector<Json>{{{"shell", "create"}, {"label", "update"}},
                                        {{"shell", "close"}, {"label", "update"}}}));
  // Five checks reached the server (the skipped one did not), each as the program names itself.
  const auto checks = server.requests_for("/latest.json");
  ASSERT_EQ(checks.size(), 5u);
  for (const auto& check : checks) {
    EXPECT_EQ(check["headers"]["user-agent"], "Quillomead/1.4.0 (Windows)");
  }
}

TEST(UpdateDriver, InstallsOnlyTheInstallerThatMatchesItsFeed) {
  const std::string& installer = kScriptedInstaller;
  std::string other = installer;
  other.back() ^= 1;
  struct Case {
    const char* what;
    Json response;  // of the installer's address
    std::string answer;
  } const cases[] = {
      {"right", {{"body", installer}}, "program not found"},
      {"truncated: the connection ends early",
       {{"body", installer.substr(0, 10)}, {"content_length", installer.size()}},
       kOffline},
      {"shorter than its size", {{"body", installer.substr(0, 10)}}, kMismatch},
      {"longer than its size", {{"body", installer + "!"}}, kMismatch},
      {"another digest", {{"body", other}}, kMismatch},
      {"not found", {{"status", 404}, {"body", installer}}, kOffline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateServer server;
    server.offer(installer_feed("1.5.0", server.url("/d/Quillomead%20Setup.exe")));
    server.serve("/d/Quillomead%20Setup.exe", c.response);
    UpdateSession driver(QM_DRIVER, {}, server.environment());
    ASSERT_EQ(driver.call("update_check", {{"manual", true}})["value"]["kind"], "available");
    ASSERT_EQ(driver.call("update_show_prompt"), ok_answer(nullptr));
    EXPECT_EQ(driver.call("update_install"), error_answer(c.answer));
    // A failed step clears the way for another press of Install.
    EXPECT_EQ(driver.call("update_install"), error_answer(c.answer));
    EXPECT_EQ(driver.finish(), 0);

    const auto saved = file_bytes(server.updates_folder() / "Quillomead_20Setup.exe");
    const auto progress = driver.events("update-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), kDownloading);
    if (c.answer == "program not found") {
      // Verified, and handed to a PowerShell this system does not have.
      EXPECT_EQ(saved, installer);
      EXPECT_TRUE(std::filesystem::exists(server.updates_folder() / "run-update.ps1"));
      EXPECT_EQ(progress.back(), kInstalling);
      EXPECT_NE(std::find(progress.begin(), progress.end(), Json(kDownloading + " 100%")),
                progress.end());
    } else {
      EXPECT_FALSE(saved.has_value()) << "the failed download stays on disk";
      EXPECT_EQ(std::count(progress.begin(), progress.end(), Json(kInstalling)), 0);
    }
  }
}

TEST(UpdateDriver, ASlowInstallerFailsAtTheTimeLimit) {
  UpdateServer server;
  server.offer(installer_feed("1.5.0", server.url("/setup.exe")));
  // One byte every 500 ms: the whole installer would take ten seconds.
  server.serve("/setup.exe", {{"body", kScriptedInstaller}, {"trickle_ms", 500}});
  UpdateSession driver(QM_UPDATE_DRIVER, {"--total-limit-ms", "3000"}, server.environment());
  ASSERT_EQ(driver.call("update_check", {{"manual", true}})["value"]["kind"], "available");
  ASSERT_EQ(driver.call("update_show_prompt"), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_install"), error_answer(kOffline));
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(server.updates_folder() / "setup.exe"));
  EXPECT_EQ(server.requests_for("/setup.exe").size(), 1u);
}

TEST(UpdateDriver, TheFeedComesOverHttpsButAnInstallerOnLoopbackOnlyOverHttp) {
  TestAuthority authority;
  ASSERT_TRUE(authority.ok());
  UpdateServer server(authority);
  const std::string refused = "This update is not from " + std::string(updater::kUpdateServerHost) +
                              ", so it was not "
                              "installed.";
  server.serve("/setup.exe", {{"body", kScriptedInstaller}});

  // The program as shipped trusts only the system's authorities: no feed, no request.
  server.offer(installer_feed("1.5.0", server.url("/setup.exe")));
  UpdateSession shipped(QM_DRIVER, {}, server.environment());
  EXPECT_EQ(shipped.call("update_check", {{"manual", true}}), check_answer("error"));
  EXPECT_EQ(shipped.finish(), 0);
  EXPECT_TRUE(server.requests_for("/latest.json").empty());

  UpdateSession driver(QM_UPDATE_DRIVER, {"--authority", authority.authority_file().string()},
                       server.environment());
  const auto port = server.url("").substr(std::string("https://127.0.0.1").size());
  for (const std::string& address :
       {server.url("/setup.exe"), "http://localhost" + port + "/setup.exe"}) {
    SCOPED_TRACE(address);
    server.offer(installer_feed("1.5.0", address));
    EXPECT_EQ(driver.call("update_check", {{"manual", true}}),
              check_answer("available", "1.5.0", "N"));
    EXPECT_EQ(driver.call("update_install"), error_answer(refused));
  }
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(server.requests_for("/latest.json").size(), 2u);
  EXPECT_TRUE(server.requests_for("/setup.exe").empty());
  EXPECT_FALSE(std::filesystem::exists(server.updates_folder()));
}

TEST(UpdateDriver, HandsTheVerifiedInstallerToPowershellAndEnds) {
  UpdateServer server;
  server.offer(installer_feed("1.5.0", server.url("/d/Quillomead%20Setup.exe")));
  server.serve("/d/Quillomead%20Setup.exe", {{"body", kScriptedInstaller}});
  const auto system = server.temp().path() / "system";
  const auto powershell_folder = system / "WindowsPowerShell" / "v1.0";
  std::filesystem::create_directories(powershell_folder);
  std::filesystem::copy_file(QM_POWERSHELL_STAND_IN, powershell_folder / "powershell.exe");

  UpdateSession driver(QM_UPDATE_DRIVER, {"--system-folder", system.string()},
                       server.environment());
  EXPECT_EQ(driver.call("update_check", {{"manual", false}})["value"]["kind"], "available");
  EXPECT_EQ(driver.call("update_show_prompt"), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_install"), ok_answer(nullptr));
  EXPECT_EQ(driver.call("update_install"), error_answer("The update is already being installed."));
  EXPECT_EQ(driver.finish(), 0);

  const auto progress = driver.events("update-progress");
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), kDownloading);
  EXPECT_EQ(progress[progress.size() - 2], kDownloading + " 100%");
  EXPECT_EQ(progress.back(), kInstalling);
  const auto folder = server.updates_folder();
  EXPECT_EQ(file_bytes(folder / "Quillomead_20Setup.exe"), kScriptedInstaller);

  // The stand-in runs on its own; its record appears whole once it has read its arguments.
  const auto record_path = powershell_folder / "record.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(record_path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(file_bytes(record_path),
            "-NoProfile\n-ExecutionPolicy\nBypass\n-WindowStyle\nHidden\n-File\n" +
                (folder / "run-update.ps1").string() + "\n");
  const auto script = file_bytes(powershell_folder / "script.ps1");
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->starts_with("\xEF\xBB\xBF$ErrorActionPreference = 'SilentlyContinue'\r\n"));
  EXPECT_NE(script->find("-ArgumentList '/S' -PassThru -Wait"), std::string::npos);
}

// The temporary folder may be /tmp, where every user may put a link in the installer's place
// before the program makes its folder: a link is never written through, for the installer or the
// script, and the file that a link leads to keeps its bytes.
TEST(UpdateDriver, LinksInTheUpdatesFolderAreNeverWrittenThrough) {
  const std::string precious = "the user's own words";
  struct Case {
    const char* what;
    const char* planted;  // the link's name in the updates folder
    std::string installer;
    std::string first_answer;
    std::string second_answer;  // once the first attempt has taken the link away, if it does
  } const cases[] = {
      // The installer's file is not created through the link: a download failure, after which
      // the link (not what it leads to) is gone and a new attempt writes a file of its own.
      {"installer, refused bytes", "Quillomead_20Setup.exe", kScriptedInstaller + "!", kOffline,
       kMismatch},
      {"installer, right bytes", "Quillomead_20Setup.exe", kScriptedInstaller, kOffline,
       "program not found"},
      // The script is not written through the link, which stays.
      {"script", "run-update.ps1", kScriptedInstaller, "File exists (os error 17)",
       "File exists (os error 17)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateServer server;
    server.offer(installer_feed("1.5.0", server.url("/d/Quillomead%20Setup.exe")));
    server.serve("/d/Quillomead%20Setup.exe", {{"body", c.installer}});
    const auto folder = server.updates_folder();
    const auto victim = server.temp().path() / "victim.txt";
    write_bytes(victim, precious);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(victim, folder / c.planted);

    UpdateSession driver(QM_DRIVER, {}, server.environment());
    ASSERT_EQ(driver.call("update_check", {{"manual", true}})["value"]["kind"], "available");
    EXPECT_EQ(driver.call("update_install"), error_answer(c.first_answer));
    EXPECT_EQ(file_bytes(victim), precious);
    EXPECT_EQ(driver.call("update_install"), error_answer(c.second_answer));
    EXPECT_EQ(driver.finish(), 0);

    EXPECT_EQ(file_bytes(victim), precious);
    const auto installer = folder / "Quillomead_20Setup.exe";
    EXPECT_FALSE(std::filesystem::is_symlink(installer));
    if (c.second_answer == "program not found") {
      EXPECT_EQ(file_bytes(installer), c.installer);
    } else if (c.second_answer == kMismatch) {
      EXPECT_FALSE(std::filesystem::exists(installer));
    }
  }
}

// The updates folder and the folder above it are made for this user alone, and one that is a link
// or another user's is refused before anything is fetched or written.
TEST(UpdateDriver, TheUpdatesFolderIsTheUsersAlone) {
  const std::string refused(kNotOwnFolderText);
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path& temp)> prepare;  // false: cannot be set up
    std::string answer;
  } const cases[] = {
      {"made here", [](const auto&) { return true; }, "program not found"},
      {"a link to another folder",
       [](const auto& temp) {
         std::filesystem::create_directories(temp / "elsewhere" / "quillomead");
         std::filesystem::create_symlink(temp / "elsewhere", temp / "VessimoranUpdates");
         return true;
       },
       refused},
      {"its last folder a link",
       [](const auto& temp) {
         std::filesystem::create_directories(temp / "elsewhere");
         std::filesystem::create_directories(temp / "VessimoranUpdates");
         std::filesystem::create_symlink(temp / "elsewhere",
                                         temp / "VessimoranUpdates" / "quillomead");
         return true;
       },
       refused},
      // Ours, but others could change it: it becomes ours alone.
      {"writable by others",
       [](const auto& temp) {
         std::filesystem::create_directories(temp / "VessimoranUpdates" / "quillomead");
         return ::chmod((temp / "VessimoranUpdates").c_str(), 0777) == 0 &&
                ::chmod((temp / "VessimoranUpdates" / "quillomead").c_str(), 0775) == 0;
       },
       "program not found"},
      // Only a privileged test can give a folder to another user.
      {"another user's",
       [](const auto& temp) {
         std::filesystem::create_directories(temp / "VessimoranUpdates");
         return ::chown((temp / "VessimoranUpdates").c_str(), 4321, 4321) == 0;
       },
       refused},
  };
  const bool privileged = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateServer server;
    server.offer(installer_feed("1.5.0", server.url("/setup.exe")));
    server.serve("/setup.exe", {{"body", kScriptedInstaller}});
    const auto temp = server.temp().path();
    if (!privileged && c.what == std::string("another user's")) continue;  // see above
    ASSERT_TRUE(c.prepare(temp));
    UpdateSession driver(QM_DRIVER, {}, server.environment());
    ASSERT_EQ(driver.call("update_check", {{"manual", true}})["value"]["kind"], "available");
    EXPECT_EQ(driver.call("update_install"), error_answer(c.answer));
    EXPECT_EQ(driver.finish(), 0);
    if (c.answer == refused) {
      EXPECT_TRUE(server.requests_for("/setup.exe").empty());
      EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere" / "setup.exe"));
      EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere" / "quillomead" / "setup.exe"));
      continue;
    }
    for (const auto& folder : {temp / "VessimoranUpdates", server.updates_folder()}) {
      struct stat made {};
      ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 0777, 0700u) << folder;
    }
  }
}

}  // namespace
}  // namespace qm::test
