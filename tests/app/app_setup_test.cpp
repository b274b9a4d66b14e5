/*
 * Tests how App puts the main window on top and starts the keeper that holds it there, and how it
 * answers when platform services are absent. AppFixture wires App to fakes, and its threads wait
 * in ManualThreads until a test runs them, so the order of events is fixed. BarShell records what
 * setup asks of the shell, while the fake desktop records what is then done to the window behind
 * the handle. The keeper tests call setup before they run any thread.
 */
#include <gtest/gtest.h>

#include "support/capture_responder.h"

#include <future>

#include "app/app.h"
#include "driver/headless_shell.h"
#include "native_speech/dictation_helper.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/fake_topmost_windows.h"
#include "support/file_text.h"
#include "support/manual_threads.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

// BarShell hands out this handle and AppFixture adds a desktop window under it. The two must
// agree, or the keeper would act on a window that the fake desktop does not have.
constexpr WindowHandle kBar = 42;

// A shell whose window "main" may or may not exist and may or may not give its handle.
class BarShell final : public Shell {
 public:
  bool has_main = true;
  bool gives_handle = true;
  std::vector<std::string> calls;

  void emit(std::string_view, const Json&) override {}
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  bool has_window(std::string_view label) override { return has_main && label == "main"; }
  Status create_window(const WindowDefinition&) override { return {}; }
  Status close_window(std::string_view) override { return {}; }
  Status set_always_on_top(std::string_view label, bool on) override {
    calls.push_back("always-on-top:" + std::string(label) + ":" + (on ? "on" : "off"));
    // Because every call fails here, the tests also show that setup still goes on to ask for the
    // handle.
    return fail("refused");  // a failure is dropped
  }
  Result<WindowHandle> native_window_handle(std::string_view label) override {
    // Recorded before the refusal, so a refused request still counts as a call.
    calls.push_back("handle:" + std::string(label));
    if (!gives_handle) return fail("no handle");
    return std::uintptr_t{kBar};
  }
  std::optional<Rect> outer_rect(std::string_view) override { return std::nullopt; }
  std::optional<double> scale_factor(std::string_view) override { return std::nullopt; }
  std::vector<Monitor> monitors() override { return {}; }
  void exit(int) override {}
};

using Capture = test::CaptureResponder;

// Events that never fire: the keeper's thread returns from them at once.
class SilentEvents final : public TopmostEvents {
 public:
  void run(TopmostEventHandler&) override {}
  void stop() override {}
};

struct AppFixture {
  test::FakeEnv env;
  test::FakeClock clock;
  test::FakeTopmostWindows desktop;
  test::ManualThreads threads;
  test::PortableFiles files;
  test::PortableSha256 sha256;
  // Declared after the fakes, so that it is built when they exist and destroyed before them.
  App app{{.env = env,
           .clock = clock,
           .topmost_windows = &desktop,
           .topmost_events = [] { return std::make_unique<SilentEvents>(); },
           .desktop = {.windows = &desktop, .processes = &desktop},
           .threads = &threads,
           .files = files,
           .sha256 = sha256}};

  AppFixture() { desktop.add_front(kBar, {}); }

  // The keeper's threads started so far, each run to its end.
  std::size_t run_keeper_threads() {
    std::size_t ran = 0;
    // The names are a copy taken before any thread runs, so a thread started during the loop is
    // not visited. The position of a name is also the index that run takes, so the list must not
    // be filtered first.
    const auto names = threads.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != "quillomead-topmost") continue;
      threads.run(i);
      ++ran;
    }
    return ran;
  }

  // Expects the name to be a known command, then returns the reply that its responder caught. The
  // reply can hold a value or an error, and the caller picks one with std::get.
  Reply call(Shell& shell, std::string name, Json args = Json::object()) {
    auto capture = std::make_shared<Capture>();
    EXPECT_TRUE(app.invoke(shell, {std::move(name), std::move(args), capture, "main"}));
    return capture->get();
  }
};

TEST(AppSetup, MarksMainAlwaysOnTopAndStartsTheKeeperWithItsHandle) {
  AppFixture f;
  BarShell shell;
  f.app.setup(shell);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"always-on-top:main:on", "handle:main"}));
  EXPECT_EQ(f.run_keeper_threads(), 1u);
  // The events return at once, so the one thread run raises the window a single time; the state
  // below therefore reports one reassert.
  EXPECT_EQ(f.desktop.calls, (std::vector<std::string>{"topmost:42"}));
  EXPECT_EQ(dump_json(std::get<Json>(f.call(shell, "keep_on_top_state").body)),
            R"({"enabled":true,"topmost":true,"covered":false,"reasserts":1})");
}

// Without the window, setup makes no shell call at all. Without the handle it makes both calls,
// and in neither case does a keeper thread start.
TEST(AppSetup, WithoutMainOrItsHandleTheKeeperDoesNotStart) {
  AppFixture no_main;
  BarShell shell;
  shell.has_main = false;
  no_main.app.setup(shell);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(no_main.run_keeper_threads(), 0u);

  AppFixture no_handle;
  BarShell refusing;
  refusing.gives_handle = false;
  no_handle.app.setup(refusing);
  EXPECT_EQ(refusing.calls.size(), 2u);
  EXPECT_EQ(no_handle.run_keeper_threads(), 0u);
}

TEST(AppSetup, KeepOnTopCommandsStandInTableOrderAndAnswerNull) {
  AppFixture f;
  const auto names = f.app.commands().names();
  // Only the first five names are fixed here, so commands may be added after them without changing
  // this test. The table must hold at least five for the range to be valid.
  const std::vector<std::string> first(names.begin(), names.begin() + 5);
  EXPECT_EQ(first, (std::vector<std::string>{"press_log", "set_keep_on_top", "keep_on_top_state",
                                             "show_bar_without_focus", "mark_talk_released"}));
  BarShell shell;
  f.app.setup(shell);
  // No keeper thread is run in this test, so the changes to the window come from the commands
  // themselves.
  f.desktop.window(kBar).minimized = true;
  EXPECT_TRUE(std::get<Json>(f.call(shell, "show_bar_without_focus").body).is_null());
  EXPECT_FALSE(f.desktop.window(kBar).minimized);
  EXPECT_TRUE(
      std::get<Json>(f.call(shell, "set_keep_on_top", {{"enabled", false}}).body).is_null());
  EXPECT_FALSE(f.desktop.window(kBar).topmost);
  // Text is not converted to a boolean. The state is still false from the request before, which
  // shows that the refused one did not switch it on.
  const auto refused = f.call(shell, "set_keep_on_top", {{"enabled", "no"}});
  EXPECT_EQ(std::get<Error>(refused.body).message,
            "invalid args `enabled` for command `set_keep_on_top`: invalid type: string \"no\", "
            "expected a boolean");
  EXPECT_FALSE(f.app.keep_on_top().enabled()) << "a refused request changes nothing";
}

TEST(AppPlatformServices, AnAbsentLauncherOrHttpClientIsTheirNullObject) {
  // Only what is always given: no launcher, no HTTP clients. The helper is there to be started.
  test::TempFolder folder;
  // The file is there to be found, not to be run: the expected answer is the launcher's refusal,
  // so it can stay empty.
  test::write_bytes(folder.path() / kHelperFileName, "");
  test::FakeEnv env;
  test::FakeClock clock;
  test::PortableFiles files;
  test::PortableSha256 sha256;
  App app{{.env = env,
           .clock = clock,
           .resource_folder = folder.path(),
           .files = files,
           .sha256 = sha256}};
  BarShell shell;
  const auto call = [&](std::string name, Json args) {
    auto capture = std::make_shared<Capture>();
    EXPECT_TRUE(app.invoke(shell, {std::move(name), std::move(args), capture, "main"}));
    return capture->get();
  };

  const auto listed = call("list_microphones", Json::object());
  const std::string sentence = std::get<Error>(listed.body).message;
  // Only the ending is compared, so the command may put its own words before the launcher's
  // sentence.
  EXPECT_TRUE(sentence.ends_with("Starting other programs is not available here.")) << sentence;

  const auto made = app.http().make({});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "There is no HTTP client in this program.");
  // A client that cannot be made is answered as an ordinary check result of kind "error", so the
  // reply holds a Json value here and not an Error.
  const auto checked = call("update_check", Json{{"manual", true}});
  EXPECT_EQ(std::get<Json>(checked.body).at("kind"), "error");
}

}  // namespace
}  // namespace qm
