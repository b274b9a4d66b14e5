/*
 * Runs the updater through feed checks, the prompt window and installs, with network, clock, shell
 * and process launches replaced by fakes that tests script beforehand and read afterwards. A check
 * turns the feed text served by the fake client into an answer, and an available one stays pending
 * in the updater. An install acts on that pending update, so tests of a real install make a
 * successful check first. Files are really written, below a temporary folder that belongs to each
 * test world.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/utf8.h"
#include "recording_shell.h"
#include "scripted_installer.h"
#include "support/digest_text.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/fake_http_client.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/temp_folder.h"
#include "updater/download.h"
#include "updater/install_script.h"

namespace qm::updater {
namespace {

const std::string kFeedUrl = "http://127.0.0.1:8123/latest.json";
// The last part of the path becomes the file name of the stored download, which the install tests
// look for. Plain http on loopback is accepted here because the test world sets the development
// switch.
const std::string kInstallerUrl = "http://127.0.0.1:8123/d/Quillomead-setup-1.5.exe";

// A process that is over as soon as it is started, so waiting for it returns at once. It has no
// input, and its streams are null pointers that must not be read from.
class NothingChild final : public Child {
 public:
  Result<bool> has_ended() override { return true; }
  Status terminate() override { return {}; }
  Status wait() override { return {}; }
  bool has_input() const override { return false; }
  Status write_line(std::string_view) override { return fail("no input"); }
  void close_input() override {}
  std::unique_ptr<ByteSource> take_output() override { return nullptr; }
  std::unique_ptr<ByteSource> take_error() override { return nullptr; }
};

class RecordingLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) override {
    // Recorded before the refusal is looked at, so a refused launch appears in the list as well.
    launched.push_back(options);
    if (refusal) return fail(*refusal);
    return std::unique_ptr<Child>(std::make_unique<NothingChild>());
  }
  std::vector<LaunchOptions> launched;
  std::optional<std::string> refusal;
};

// Writes every field even when its value is empty or wrong, which lets a case spoil one field and
// keep the others right. Feeds that lack a field are served as raw text instead.
Json feed_json(const std::string& version, const std::string& url, std::uint64_t size,
               const std::string& digest, const std::string& args = "") {
  return Json{{"version", version}, {"url", url},   {"size", size},
              {"sha256", digest},   {"notes", "N"}, {"silent_args", args}};
}

// Order of declaration matters: `system` is built from `temp`, and `updater` comes last so that
// what it is given is constructed before it and destroyed after it.
struct World {
  test::FakeEnv env;
  test::FakeClock clock;
  test::FakeHttpClientMaker http;
  RecordingLauncher launcher;
  test::TempFolder temp;
  test::RecordingShell shell;
  std::optional<std::filesystem::path> system = temp.path() / "system32";
  Result<std::filesystem::path> program = std::filesystem::path("/p/quillomead");
  test::PortableFiles files;
  test::PortableSha256 sha256;
  // The lambdas read `program` and `system` when they are called, so a test can change either
  // after construction and the next install sees the new value. They capture `this`, so a copied
  // or moved world would still look at the old one.
  Updater updater{{.env = env,
                   .clock = clock,
                   .http = http,
                   .launcher = launcher,
                   .temp_folder = [this] { return temp.path(); },
                   .executable_path = [this] { return program; },
                   .system_folder = [this] { return system; },
                   .process_id = 4242,
                   .files = files,
                   .sha256 = sha256}};

  World() {
    env.set("VMG_UPDATE_DEV", "1");
    env.set("QUILLOMEAD_UPDATE_FEED", kFeedUrl);
    // The folders must exist before the stream opens, since it creates none. An empty file is
    // enough for PowerShell to be found, because the recording launcher runs nothing.
    std::filesystem::create_directories(temp.path() / "system32/WindowsPowerShell/v1.0");
    std::ofstream(temp.path() / "system32/WindowsPowerShell/v1.0/powershell.exe") << "";
  }
  void serve_feed(const Json& feed) { http.answer(kFeedUrl, {.chunks = {dump_json(feed)}}); }
  // Takes raw text so that malformed feeds and failing statuses can be served. A later call for
  // the same address replaces the answer, which tests use to change the feed between checks.
  void serve_feed_text(std::string text, int status = 200) {
    http.answer(kFeedUrl, {.status = status, .chunks = {std::move(text)}});
  }
  std::filesystem::path folder() const { return temp.path() / "VessimoranUpdates" / "quillomead"; }
  std::vector<std::string> progress() {
    std::vector<std::string> texts;
    for (const auto& event : shell.events_copy()) {
      // Counts just the events addressed to the prompt's window, so progress sent elsewhere would
      // be missing from the result and fail the comparison.
      if (event.name == "update-progress" && event.window == "update") {
        texts.push_back(event.payload.get<std::string>());
      }
    }
    return texts;
  }
};

TEST(UpdateCheck, AnswersByTheFeed) {
  struct Case {
    const char* what;
    std::optional<std::string> body;  // none: no server
    int status;
    Json expected;
  } const cases[] = {
      {"later", dump_json(feed_json("1.5.0", "", 0, "")), 200,
       check_result("available", "1.5.0", "N")},
      {"equal", dump_json(feed_json("1.4.0", "", 0, "")), 200, check_result("uptodate", "1.4.0")},
      {"shorter equal", R"({"version":"1.4"})", 200, check_result("uptodate", "1.4")},
      {"suffix", R"({"version":"1.4.0-beta","notes":"x"})", 200,
       check_result("uptodate", "1.4.0-beta")},
      {"earlier", R"({"version":"1.3.9"})", 200, check_result("uptodate", "1.3.9")},
      {"untrimmed", R"({"version":" v1.5 "})", 200, check_result("available", " v1.5 ", "")},
      {"not found", R"({"version":"1.5.0"})", 404, check_result("error")},
      {"not a feed", "<html>", 200, check_result("error")},
      {"blank version", R"({"version":" \t"})", 200, check_result("error")},
      {"no server", std::nullopt, 0, check_result("error")},
  };
  for (const auto& c : cases) {
    // A new world for each case, since a pending update would otherwise carry over into the next
    // one.
    World world;
    if (c.body) world.serve_feed_text(*c.body, c.status);
    EXPECT_EQ(world.updater.check(true), c.expected) << c.what;
    const bool available = c.expected["kind"] == "available";
    EXPECT_EQ(world.updater.pending(), available ? c.expected : Json(nullptr)) << c.what;
  }
  // Here the client itself cannot be made, so no request is sent; the check still answers with an
  // error result.
  World refused;
  refused.http.refuse_clients("no TLS");
  EXPECT_EQ(refused.updater.check(true), check_result("error"));
}

// The argument tells a manual check (true) from an automatic one (false). The limit holds for
// automatic checks, while a manual one goes ahead even after the automatic one is used up.
TEST(UpdateCheck, OneAutomaticCheckPerProcess) {
  World world;
  world.serve_feed_text(R"({"version":"1.5.0"})", 500);
  EXPECT_EQ(world.updater.check(false), check_result("error"));  // a failed one counts
  EXPECT_EQ(world.updater.check(false), check_result("skipped"));
  EXPECT_EQ(world.http.requests().size(), 1u);
  world.serve_feed_text(R"({"version":"1.5.0"})");
  EXPECT_EQ(world.updater.check(true)["kind"], "available");
  EXPECT_EQ(world.updater.check(false), check_result("skipped"));
  // Four checks but two requests: the failed automatic one and the manual one. The skipped checks
  // never reach the network.
  EXPECT_EQ(world.http.requests().size(), 2u);
  EXPECT_EQ(world.http.requests()[0].url, kFeedUrl);
  EXPECT_EQ(world.http.settings()[0].total_limit, std::chrono::seconds(8));

  // The other order: a manual check does not use up the automatic one.
  World manual_first;
  manual_first.serve_feed_text(R"({"version":"1.5.0"})");
  EXPECT_EQ(manual_first.updater.check(true)["kind"], "available");
  EXPECT_EQ(manual_first.updater.check(false)["kind"], "available");
}

// The pending update is the latest available answer, not the highest version: 1.5.0 replaces
// 1.6.0. The up-to-date answer and the unreadable feed after it leave 1.5.0 pending.
TEST(UpdateCheck, PendingUpdateFollowsEveryAvailableAnswer) {
  World world;
  EXPECT_EQ(world.updater.pending(), nullptr);
  world.serve_feed_text(R"({"version":"1.6.0","notes":"six"})");
  world.updater.check(true);
  world.serve_feed_text(R"({"version":"1.5.0","notes":"five"})");
  EXPECT_EQ(world.updater.check(true), check_result("available", "1.5.0", "five"));
  world.serve_feed_text(R"({"version":"1.4.0","notes":"four"})");
  EXPECT_EQ(world.updater.check(true), check_result("uptodate", "1.4.0"));
  world.serve_feed_text("broken");
  world.updater.check(true);
  EXPECT_EQ(world.updater.pending(), check_result("available", "1.5.0", "five"));
}

TEST(UpdateChoice, LaterAndSkipCloseThePrompt) {
  World world;
  world.shell.windows = {"main", "update"};
  world.updater.skip(world.shell, "1.5.0");
  // Skipping tells the main window which version was refused, then closes the prompt.
  const auto events = world.shell.events_copy();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "main");
  EXPECT_EQ(events[0].name, "update-skip");
  EXPECT_EQ(events[0].payload, "1.5.0");
  EXPECT_EQ(world.shell.closed, std::vector<std::string>{"update"});

  world.updater.later(world.shell);  // nothing left to close
  // With the prompt already gone, the event is still sent, even for an empty version, and the list
  // of closed windows does not grow.
  world.updater.skip(world.shell, "");
  EXPECT_EQ(world.shell.closed, std::vector<std::string>{"update"});
  EXPECT_EQ(world.shell.events_copy().back().payload, "");

  world.shell.windows.insert("update");
  world.updater.later(world.shell);
  EXPECT_EQ(world.shell.closed, (std::vector<std::string>{"update", "update"}));
}

TEST(UpdatePrompt, OpensOnceThenRefreshes) {
  World world;
  world.shell.windows = {"main"};
  world.shell.main_scale = 1.0;
  world.shell.main_rect = Rect{500, 900, 600, 92};
  world.shell.screens = {{"one", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
  ASSERT_TRUE(world.updater.show_prompt(world.shell).ok());
  ASSERT_EQ(world.shell.created.size(), 1u);
  EXPECT_EQ(world.shell.created[0].label, "update");
  // The main window starts at 500, 900, so the prompt shares its left edge and sits 210 above its
  // top, inside the screen's work area.
  EXPECT_EQ(world.shell.created[0].position, (std::pair<double, double>{500, 690}));

  // The prompt is open now, so a second call creates no window and sends a refresh event that
  // names no particular window.
  ASSERT_TRUE(world.updater.show_prompt(world.shell).ok());
  EXPECT_EQ(world.shell.created.size(), 1u);
  const auto events = world.shell.events_copy();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "");
  EXPECT_EQ(events[0].name, "update-refresh");
  EXPECT_EQ(events[0].payload, nullptr);

  // Without a main window rectangle or screens to place it by, the prompt goes to a fixed
  // position.
  World no_bar;
  ASSERT_TRUE(no_bar.updater.show_prompt(no_bar.shell).ok());
  EXPECT_EQ(no_bar.shell.created[0].position, (std::pair<double, double>{100, 100}));
}

struct Installing : World {
  const std::string& body = test::kScriptedInstaller;
  Installing() {
    shell.windows = {"main", "update"};
    // Sent in two chunks so that a download has a middle: the first 10 bytes are what the progress
    // test expects to see as 50%.
    http.answer(kInstallerUrl, {.chunks = {body.substr(0, 10), body.substr(10)}});
  }
  // Serves the feed and checks it at once, which leaves the update pending for install. A failed
  // assertion here returns from this helper alone, and the calling test carries on.
  void offer(const Json& feed) {
    serve_feed(feed);
    ASSERT_EQ(updater.check(true)["kind"], "available");
  }
  // The feed is built from the same bytes the server sends, so its size and digest match the
  // download.
  void offer_right(const std::string& args = "") {
    offer(test::installer_feed("1.5.0", kInstallerUrl, body, args));
  }
};

TEST(UpdateInstall, HandsTheVerifiedInstallerToPowershellAndExits) {
  Installing world;
  world.offer_right(" /VERYSILENT ");
  // Gives the shell the fake clock so that it can note the moment of the exit request.
  world.shell.clock = &world.clock;
  const auto started = world.clock.now();
  const auto done = world.updater.install(world.shell);
  ASSERT_TRUE(done.ok()) << done.error().message;

  const auto installer = world.folder() / "Quillomead-setup-1.5.exe";
  EXPECT_EQ(test::file_bytes(installer), world.body);
  const auto script = test::file_bytes(world.folder() / "run-update.ps1");
  ASSERT_TRUE(script);
  // The script starts with a UTF-8 byte order mark. Windows PowerShell reads a script without one
  // in the system's code page, which would garble paths outside ASCII.
  EXPECT_TRUE(script->starts_with("\xEF\xBB\xBF$ErrorActionPreference"));
  // The feed's arguments arrive unchanged, outer spaces included, inside single quotes. The
  // process id is the one given to the updater, so the script waits for this program to end, 30
  // seconds at most, and the program's path is the one it starts again.
  EXPECT_NE(script->find("-ArgumentList ' /VERYSILENT ' -PassThru -Wait"), std::string::npos);
  EXPECT_NE(script->find("Wait-Process -Id 4242 -Timeout 30"), std::string::npos);
  EXPECT_NE(script->find("Start-Process -FilePath '/p/quillomead'"), std::string::npos);

  ASSERT_EQ(world.launcher.launched.size(), 1u);
  const auto& options = world.launcher.launched[0];
  EXPECT_EQ(options.program, world.temp.path() / "system32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(options.arguments,
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                      "Hidden", "-File",
                                      utf8::path_text(world.folder() / "run-update.ps1")}));
  // The script has to outlive the program it waits for, so it shares no streams with it, is not
  // ended along with it and gets its own process group.
  EXPECT_EQ(options.input, StreamMode::Null);
  EXPECT_EQ(options.output, StreamMode::Null);
  EXPECT_EQ(options.error, StreamMode::Null);
  EXPECT_FALSE(options.end_with_program);
  EXPECT_TRUE(options.new_process_group);

  EXPECT_EQ(world.progress(), (std::vector<std::string>{
                                  "Downloading the update\u2026",
                                  "Downloading the update\u2026 50%",
                                  "Downloading the update\u2026 100%",
                                  std::string(kInstallingText),
                              }));
  // The exit comes from a timer's thread, so this wait must come before the exit time is read.
  // Time is the fake clock's, which is why the 800 milliseconds can be compared exactly.
  EXPECT_EQ(world.shell.wait_for_exit(), 0);
  EXPECT_EQ(world.shell.exit_time, started + std::chrono::milliseconds(800));

  // After a successful start the updater stays in its installing state, so a second request is
  // turned down instead of launching the script twice.
  const auto again = world.updater.install(world.shell);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "The update is already being installed.");
}

TEST(UpdateInstall, TheProgramsEndStopsTheExitTimerBeforeItEndsTheProgram) {
  Installing world;
  world.offer_right();
  world.clock.hold_time(true);  // the timer's moment never comes on its own
  const auto done = world.updater.install(world.shell);
  ASSERT_TRUE(done.ok()) << done.error().message;
  world.updater.end_at_exit();  // returns once the timer's thread has ended
  world.clock.hold_time(false);
  // Five seconds is well past the 800 millisecond delay, so a timer still alive would have asked
  // for the exit by now. Time is released after the timer has been stopped; the other way round,
  // it could fire first.
  world.clock.advance(std::chrono::seconds(5));
  EXPECT_FALSE(world.shell.exit_code.has_value());
}

TEST(UpdateInstall, RefusalsBeforeAnythingIsWritten) {
  // A well-formed digest, so that the address cases fail by their address alone. Dropping its
  // first character leaves 63, one too few; putting a g in that place keeps the length at 64 but
  // is not hexadecimal.
  const std::string right = test::sha256_text("x");
  struct Case {
    const char* what;
    Json feed;
    bool switch_on;
    std::string failure;
  } const cases[] = {
      {"https on loopback", feed_json("1.5", "https://127.0.0.1:8123/s.exe", 1, right), true,
       not_from_update_server_text()},
      {"loopback without the switch", feed_json("1.5", kInstallerUrl, 1, right), false,
       not_from_update_server_text()},
      {"no address", feed_json("1.5", "", 1, right), true, not_from_update_server_text()},
      {"size 0", feed_json("1.5", kInstallerUrl, 0, right), true, std::string(kIncompleteText)},
      {"short digest", feed_json("1.5", kInstallerUrl, 1, right.substr(1)), true,
       std::string(kIncompleteText)},
      {"not hexadecimal", feed_json("1.5", kInstallerUrl, 1, "g" + right.substr(1)), true,
       std::string(kIncompleteText)},
  };
  for (const auto& c : cases) {
    Installing world;
    world.offer(c.feed);
    // Switched off after the check, so the update is already pending and it is install, reading
    // the environment anew, that refuses the address.
    if (!c.switch_on) world.env.unset("VMG_UPDATE_DEV");
    const auto result = world.updater.install(world.shell);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().message, c.failure) << c.what;
    // Refusal comes before the download folder is made and before the first progress text is sent.
    EXPECT_FALSE(std::filesystem::exists(world.temp.path() / "VessimoranUpdates")) << c.what;
    EXPECT_TRUE(world.progress().empty()) << c.what;
  }
  Installing none;
  const auto nothing = none.updater.install(none.shell);
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error().message, "No update is waiting.");
}

// One offer serves all the attempts: a failure keeps the update pending and clears the installing
// state, so no new check is needed. Faults set late stay in place, so the error that comes back
// also shows which step runs first.
TEST(UpdateInstall, FailedStepsCanBeRetried) {
  Installing world;
  world.offer_right();
  world.http.answer(kInstallerUrl, {.status = 404});
  auto result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kNoConnectionText);

  world.http.answer(kInstallerUrl, {.chunks = {world.body}});
  world.system = std::nullopt;  // no PowerShell on this system
  result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "program not found");
  // Both files are written before PowerShell is looked up, so they remain after this failure.
  EXPECT_TRUE(std::filesystem::exists(world.folder() / "run-update.ps1"));
  EXPECT_TRUE(std::filesystem::exists(world.folder() / "Quillomead-setup-1.5.exe"));

  // Now the system folder is known but holds no PowerShell, which gives the same error as having
  // no folder at all.
  world.system = world.temp.path() / "empty-system";
  result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "program not found");

  world.system = world.temp.path() / "system32";
  world.launcher.refusal = "Access is denied. (os error 5)";
  result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Access is denied. (os error 5)");

  // The launcher would still refuse, yet the disk error is returned, because the script is written
  // before the launch.
  world.files.refuse_writing("run-update.ps1",
                             "There is not enough space on the disk. (os error 112)");
  result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "There is not enough space on the disk. (os error 112)");

  // Writing the script would still fail, but the program's own path is needed for its text and is
  // asked for first, so this error wins.
  world.program = fail("The file is gone. (os error 2)");
  result = world.updater.install(world.shell);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "The file is gone. (os error 2)");
  // None of these failures may leave an exit request behind, or the program would close without an
  // installer running.
  EXPECT_FALSE(world.shell.exit_code);
}

}  // namespace
}  // namespace qm::updater
