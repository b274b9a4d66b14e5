// The Linux program itself, started as the user starts it, on the test display.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "x11_probe.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous limits for a loaded machine; a healthy start takes about a second. The sanitized
// program on a machine busy with other builds and tests took 10 to 14 s to show its window, and
// more than 30 s beside the other tests of a parallel run.
constexpr auto kWindowLimit = 60s;
constexpr auto kExitLimit = 20s;

// Everything the program keeps goes to the test's folder, and it takes its own guard there.
class ProgramEnvironment {
 public:
  ProgramEnvironment() {
    const auto runtime = folder_.path() / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    variables_ = {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"LOCALAPPDATA", (folder_.path() / "data").string()},
        {"XDG_DATA_HOME", (folder_.path() / "xdg-data").string()},
        {"XDG_CACHE_HOME", (folder_.path() / "xdg-cache").string()},
        {"XDG_CONFIG_HOME", (folder_.path() / "xdg-config").string()},
        {"WAYLAND_DISPLAY", std::nullopt},
    };
  }

  std::unique_ptr<ChildProcess> start(
      const char* program, std::map<std::string, std::optional<std::string>> extra = {}) {
    auto variables = variables_;
    for (auto& [name, value] : extra) variables[name] = value;
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{program},
        ChildOptions{
            .environment = variables, .error_folder = folder_.path() / "logs", .pipes = false});
    EXPECT_TRUE(child->started()) << program;
    return child;
  }

 private:
  TempFolder folder_;
  std::map<std::string, std::optional<std::string>> variables_;
};

std::optional<SeenWindow> wait_for_window(ChildProcess& child) {
  const auto deadline = Clock::now() + kWindowLimit;
  while (Clock::now() < deadline && !child.exit_code()) {
    const auto windows = shown_windows_of(child.pid());
    if (!windows.empty()) return windows.front();
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Waits until the program has opened its single-instance guard's lock file (in the test's
// runtime folder): from then on it holds the guard or waits for it.
bool wait_for_guard_file(ChildProcess& child) {
  const auto deadline = Clock::now() + kWindowLimit;
  const auto fds = std::filesystem::path("/proc") / std::to_string(child.pid()) / "fd";
  while (Clock::now() < deadline && !child.exit_code()) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code unreadable;
      const auto target = std::filesystem::read_symlink(it->path(), unreadable);
      if (!unreadable && target.filename().string().ends_with(".lock")) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(LinuxProgram, TheTalkBarOpensUndecoratedAboveOtherWindowsAndClosesWithCodeZero) {
  ProgramEnvironment environment;
  auto program = environment.start(QM_PROGRAM);
  const auto window = wait_for_window(*program);
  ASSERT_TRUE(window) << program->error_output();

  EXPECT_EQ(window->name, "Quillomead");
  EXPECT_EQ(window->width, 652);
  EXPECT_EQ(window->height, 92);
  EXPECT_EQ(window->depth, 32);  // a visual with alpha: the page paints on a clear window
  ASSERT_GE(window->motif_hints.size(), 3u);
  EXPECT_NE(window->motif_hints[0] & 2, 0);  // the decorations field is set...
  EXPECT_EQ(window->motif_hints[2], 0);      // ...to none
  EXPECT_TRUE(has(window->net_wm_state, "_NET_WM_STATE_ABOVE"));
  EXPECT_EQ(shown_windows_of(program->pid()).size(), 1u);

  request_close(window->id);
  EXPECT_EQ(program->wait_for_exit(kExitLimit), 0) << program->error_output();
}

TEST(LinuxProgram, ASecondCopyGivesWayAfterItsWaitAndLeavesTheFirstAlone) {
  ProgramEnvironment environment;
  auto first = environment.start(QM_PROGRAM_SHORT_WAIT);
  const auto window = wait_for_window(*first);
  ASSERT_TRUE(window) << first->error_output();

  const auto started = Clock::now();
  auto second = environment.start(QM_PROGRAM_SHORT_WAIT);
  bool second_showed_a_window = false;
  while (!second->exit_code() && Clock::now() - started < kExitLimit) {
    second_showed_a_window = second_showed_a_window || !shown_windows_of(second->pid()).empty();
    std::this_thread::sleep_for(50ms);
  }
  const auto waited = Clock::now() - started;

  EXPECT_EQ(second->exit_code(), 0);
  EXPECT_GE(waited, 1400ms);  // its wait is 1500 ms
  EXPECT_FALSE(second_showed_a_window);
  EXPECT_EQ(second->error_output(), "");
  EXPECT_FALSE(first->exit_code());
  EXPECT_EQ(shown_windows_of(first->pid()).size(), 1u);

  request_close(window->id);
  EXPECT_EQ(first->wait_for_exit(kExitLimit), 0) << first->error_output();
}

TEST(LinuxProgram, ASecondCopyTakesOverWhenTheFirstEndsWithinItsWait) {
  ProgramEnvironment environment;
  // The program's own wait (6 s): the first copy's close has to end within it.
  auto first = environment.start(QM_PROGRAM);
  const auto window = wait_for_window(*first);
  ASSERT_TRUE(window) << first->error_output();

  auto second = environment.start(QM_PROGRAM);
  // The first is closed once the second has reached the guard, so that the second waits.
  ASSERT_TRUE(wait_for_guard_file(*second)) << second->error_output();
  request_close(window->id);
  EXPECT_EQ(first->wait_for_exit(kExitLimit), 0) << first->error_output();

  const auto taken_over = wait_for_window(*second);
  ASSERT_TRUE(taken_over) << second->error_output();
  request_close(taken_over->id);
  EXPECT_EQ(second->wait_for_exit(kExitLimit), 0) << second->error_output();
}

TEST(LinuxProgram, WithoutADisplayTheProgramEndsWithTheFatalText) {
  ProgramEnvironment environment;
  auto program = environment.start(QM_PROGRAM, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(program->wait_for_exit(kExitLimit), 101);
  EXPECT_EQ(program->error_output(),
            "error while building the voice companion: The desktop display could not be "
            "opened.\n");
}

}  // namespace
}  // namespace qm::test
