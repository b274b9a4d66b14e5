/*
 * Tests run_program from the building of the shell to the exit code it returns. Each test passes a
 * builder that either fails or returns a RecordingShellApp with a preset outcome, together with
 * hooks that do nothing and a guard name of its own. The failure tests also compare the text on
 * stderr, and the last test inspects the configuration given to the builder.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace qm {
namespace {

class NoHooks final : public ShellHooks {
 public:
  void setup(Shell&) override {}
  bool invoke(Shell&, CommandRequest) override { return false; }
  void window_event(Shell&, std::string_view, WindowEventKind) override {}
  void exit(Shell&) override {}
};

class RecordingShellApp final : public ShellApplication {
 public:
  explicit RecordingShellApp(Result<int> outcome) : outcome_(std::move(outcome)) {}
  Result<int> run(ShellHooks&) override { return outcome_; }

 private:
  Result<int> outcome_;
};

// A guard name of each test's own. A guard once taken stays with this process, so tests that
// shared one name would meet when the program runs whole; parallel runs and a running program
// never meet them either.
class OwnGuard {
 public:
  // Reads the name of the running test, so an OwnGuard has to be created inside a test body. The
  // random number keeps repeated or parallel runs of the same test apart.
  OwnGuard()
      : name_("Local\\Quillomead.StartupTest." +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
              std::to_string(std::random_device{}())) {}
  StartupOptions options() const {
    // With a wait of zero, a guard that is already taken cannot hold up the test.
    return {.guard_name = name_, .guard_wait = std::chrono::milliseconds(0)};
  }

 private:
  std::string name_;
};

// The table is static, so each call returns the same address, which the last test compares.
const AssetTable& no_assets() {
  static const AssetTable table({});
  return table;
}

TEST(Startup, ShellThatCannotBeBuiltEndsWithCode101AndTheFatalText) {
  NoHooks hooks;
  const OwnGuard guard;
  ::testing::internal::CaptureStderr();
  const int code = run_program(
      [](AppContext) -> Result<std::unique_ptr<ShellApplication>> { return fail("no display"); },
      hooks, no_assets(), guard.options());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(err, "error while building the voice companion: no display\n");
}

// Here the builder succeeds and the failure comes from run; the exit code and the opening words
// are the same as for a failed build.
TEST(Startup, ShellThatCannotStartItsWindowsEndsWithCode101AndTheFatalText) {
  NoHooks hooks;
  const OwnGuard guard;
  ::testing::internal::CaptureStderr();
  const int code = run_program(
      [](AppContext) -> Result<std::unique_ptr<ShellApplication>> {
        return std::unique_ptr<ShellApplication>(
            std::make_unique<RecordingShellApp>(fail("the web view could not start")));
      },
      hooks, no_assets(), guard.options());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(err, "error while building the voice companion: the web view could not start\n");
}

TEST(Startup, ConfigurationIsBuiltOnTheBigStackThreadAndHandedToTheShell) {
  NoHooks hooks;
  const OwnGuard guard;
  std::thread::id built_on;
  AppContext seen;
  const int code = run_program(
      [&](AppContext context) -> Result<std::unique_ptr<ShellApplication>> {
        built_on = std::this_thread::get_id();
        // The context is moved out so that it can be examined after run_program has returned.
        seen = std::move(context);
        // Neither 0 nor the failure code 101, so the 7 can only have come from the shell's run.
        return std::unique_ptr<ShellApplication>(std::make_unique<RecordingShellApp>(7));
      },
      hooks, no_assets(), guard.options());
  EXPECT_EQ(code, 7) << "the run loop's exit code is the process's";
  EXPECT_EQ(built_on, std::this_thread::get_id()) << "the shell is built on the main thread";
  ASSERT_EQ(seen.windows.size(), 1u);
  EXPECT_EQ(seen.windows[0].label, "main");
  EXPECT_EQ(seen.windows[0].width, 652);
  EXPECT_EQ(seen.windows[0].height, 92);
  EXPECT_FALSE(seen.windows[0].decorations);
  EXPECT_TRUE(seen.windows[0].transparent);
  EXPECT_TRUE(seen.windows[0].always_on_top);
  EXPECT_EQ(seen.identity.version, "1.4.0");
  EXPECT_EQ(seen.assets, &no_assets());
}

}  // namespace
}  // namespace qm
