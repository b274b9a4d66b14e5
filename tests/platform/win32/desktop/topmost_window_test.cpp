/*
 * Checks the topmost-window queries and the keeper against real windows of this process and of a
 * helper process, then follows the keeper's event thread from start to join. The window tests
 * build a Desktop, whose keeper borrows the query objects beside it, and pump messages between
 * placing a window and reading its state. The thread tests wrap the system's events in
 * WatchedEvents, which passes everything on while it counts. Those counts live in shared objects
 * held by the test as well, so they can still be read once the keeper is gone.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "keep_on_top/keep_on_top.h"
#include "platform/threads.h"
#include "platform/topmost_window.h"
#include "platform/win32/desktop/desktop_win32.h"
#include "platform/win32/system/proc_address.h"
#include "platform/win32/system/wide.h"
#include "support/win32_child_process.h"
#include "support/window_messages.h"

namespace qm {
namespace {

using test::Win32ChildProcess;

// A plain top-level window of this process, destroyed with the object.
class OwnWindow {
 public:
  explicit OwnWindow(int x) {
    // The static's initialiser runs once per process, so later windows reuse the class;
    // registering the same name again would fail.
    static const ATOM registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = DefWindowProcW;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"QuillomeadTopmostTest";
      return RegisterClassW(&window_class);
    }();
    (void)registered;
    // The window is 200 wide from x, so a bar at 100 ends at 300 and the window that a test puts
    // at 400 does not touch it.
    hwnd_ = CreateWindowExW(0, L"QuillomeadTopmostTest", L"bar", WS_POPUP | WS_VISIBLE, x, 100, 200,
                            60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    qm::test::pump_window_messages();
  }
  // Windows lets only the creating thread destroy a window, so the object has to end on the thread
  // that made it.
  ~OwnWindow() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  WindowHandle id() const { return reinterpret_cast<WindowHandle>(hwnd_); }

 private:
  HWND hwnd_ = nullptr;
};

// Raises the window within its own group only: HWND_TOP gives no topmost mark, so a window that
// has the mark stays above it. The flags keep position, size and activation as they were, leaving
// stacking order as the one thing changed.
void put_on_top(HWND window) {
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  qm::test::pump_window_messages();
}

// The keeper's own window facts beside the desktop's queries that it asks too.
struct Desktop {
  TopmostWindows& windows = system_topmost_windows();
  win32::Win32Windows queries;
  win32::Win32Processes processes;
  // Declared last because it holds pointers to the three members above: it is built after them and
  // destroyed before them.
  std::unique_ptr<KeepOnTop> keeper = std::make_unique<KeepOnTop>(
      KeeperDesktop{.topmost = &windows, .windows = &queries, .processes = &processes});
};

TEST(Win32TopmostWindows, FactsOfRealWindows) {
  Desktop d;
  OwnWindow bar(100);
  ASSERT_NE(bar.hwnd(), nullptr);
  EXPECT_TRUE(d.queries.is_window(bar.id()));
  EXPECT_TRUE(d.windows.is_mapped(bar.id()));
  EXPECT_FALSE(d.queries.is_minimized(bar.id()));
  EXPECT_EQ(d.queries.window_process_id(bar.id()), GetCurrentProcessId());
  EXPECT_EQ(d.processes.current_process_id(), GetCurrentProcessId());

  ShowWindow(bar.hwnd(), SW_MINIMIZE);
  qm::test::pump_window_messages();
  EXPECT_TRUE(d.queries.is_minimized(bar.id()));
  EXPECT_TRUE(d.windows.is_mapped(bar.id())) << "a minimised window keeps WS_VISIBLE";
  d.windows.show_no_activate(bar.id());
  qm::test::pump_window_messages();
  EXPECT_FALSE(d.queries.is_minimized(bar.id()));
  EXPECT_TRUE(d.windows.is_mapped(bar.id()));

  ShowWindow(bar.hwnd(), SW_HIDE);
  EXPECT_FALSE(d.windows.is_mapped(bar.id()));
  // The window is destroyed as the lambda returns, so only the value of its handle is left to ask
  // about.
  const WindowHandle gone = [] {
    OwnWindow temporary(300);
    return temporary.id();
  }();
  EXPECT_FALSE(d.queries.is_window(gone));
  EXPECT_FALSE(d.windows.place_topmost(gone)) << "a window that is gone cannot be placed";
}

TEST(Win32TopmostWindows, PlacementSetsAndClearsTheTopmostMark) {
  Desktop d;
  OwnWindow bar(100);
  EXPECT_FALSE(d.windows.has_topmost_style(bar.id()));
  ASSERT_TRUE(d.windows.place_topmost(bar.id()));
  qm::test::pump_window_messages();
  EXPECT_TRUE(d.windows.has_topmost_style(bar.id()));
  ASSERT_TRUE(d.windows.place_not_topmost(bar.id()));
  qm::test::pump_window_messages();
  EXPECT_FALSE(d.windows.has_topmost_style(bar.id()));
}

TEST(Win32TopmostWindows, OnlyAVisibleWindowOfAnotherProgramAboveTheBarCoversIt) {
  Desktop d;
  OwnWindow bar(100);
  Win32ChildProcess other(test::own_folder() / L"win32_test_helper.exe", {L"window", L"other"},
                          {.keep_stdin_open = true});
  // Waits up to 20 seconds for a whole line, since the handle's digits could arrive in pieces and
  // a part of them would name another window.
  ASSERT_TRUE(other.wait_for_output(
      [](const std::string& out) { return out.find('\n') != std::string::npos; }, 20'000));
  // The text before the first newline is the handle in decimal. The conversion stops at the first
  // character that is no digit, so a carriage return at the end does no harm.
  const HWND other_window = reinterpret_cast<HWND>(
      std::stoull(other.out_so_far().substr(0, other.out_so_far().find('\n'))));
  ASSERT_TRUE(IsWindow(other_window));
  EXPECT_EQ(d.queries.window_process_id(reinterpret_cast<WindowHandle>(other_window)), other.pid());

  put_on_top(other_window);  // far from the bar on screen: position plays no part
  EXPECT_TRUE(d.keeper->bar_is_covered(bar.id()));

  OwnWindow own_above(400);
  // The order of the two calls matters: the bar goes above the other program's window, then this
  // process's window above the bar. From the top that gives own_above, bar, other_window, with
  // nothing foreign over the bar.
  put_on_top(bar.hwnd());
  put_on_top(own_above.hwnd());
  EXPECT_EQ(d.windows.window_above(bar.id()), own_above.id());
  EXPECT_FALSE(d.keeper->bar_is_covered(bar.id())) << "this program's own window does not count";

  // Raised before it is hidden, so that it stands above the bar and only its visibility can make
  // the answer false.
  put_on_top(other_window);
  ShowWindow(other_window, SW_HIDE);
  qm::test::pump_window_messages();
  EXPECT_FALSE(d.keeper->bar_is_covered(bar.id())) << "a hidden window does not count";
  ShowWindow(other_window, SW_SHOWNOACTIVATE);
  qm::test::pump_window_messages();
  EXPECT_TRUE(d.keeper->bar_is_covered(bar.id()));

  // The keeper puts the bar back above it.
  d.keeper->start_topmost_keeper(bar.id());
  d.keeper->reassert_topmost(false);
  qm::test::pump_window_messages();
  // The mark lifts the bar into the group above unmarked windows, which is why the other program's
  // visible window no longer covers it.
  EXPECT_TRUE(d.windows.has_topmost_style(bar.id()));
  EXPECT_FALSE(d.keeper->bar_is_covered(bar.id()));
  EXPECT_EQ(d.keeper->reasserts(), 1u);
  other.close_stdin();
}

// Counts what the events call, and records the name of the thread that served them.
struct Seen {
  // The counters are atomic because the keeper's thread writes them while the test polls. The name
  // is a plain string, so the test reads it only after the keeper's scope has ended and the thread
  // is joined.
  std::atomic<int> ticks{0};
  std::atomic<DWORD> thread{0};
  std::string name;  // written by the keeper's thread before its first tick
};

std::string current_thread_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // The function is looked up at run time because older Windows versions lack it. The caller then
  // gets an empty name, which the test takes as nothing to compare.
  const auto get = win32::proc_address<GetDescription>(GetModuleHandleW(L"kernel32.dll"),
                                                       "GetThreadDescription");
  PWSTR text = nullptr;
  std::string name;
  if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
    name = win32::from_wide(text);
    // The system allocates the description and leaves it to the caller to free, so it is copied
    // first.
    LocalFree(text);
  }
  return name;
}

// The system's events, run for the keeper, telling the test what they served and when they
// began and ended.
class WatchedEvents final : public TopmostEvents {
 public:
  explicit WatchedEvents(std::shared_ptr<Seen> seen, std::shared_ptr<std::atomic<int>> served)
      : seen_(std::move(seen)), served_(std::move(served)), events_(system_topmost_events()) {}
  // Blocks for as long as the system's events run. The local handler sits between them and the
  // keeper's handler, and may refer to both by reference because it lives on this stack frame
  // until the inner run returns.
  void run(TopmostEventHandler& handler) override {
    struct Counting final : TopmostEventHandler {
      Counting(TopmostEventHandler& inner, Seen& seen) : inner(inner), seen(seen) {}
      void on_tick() override {
        // Recorded on the first tick only, and before the count goes up, so whoever sees a count
        // of 1 or more knows that both values are written.
        if (seen.ticks.load() == 0) {
          seen.name = current_thread_name();
          seen.thread = GetCurrentThreadId();
        }
        ++seen.ticks;
        inner.on_tick();
      }
      void on_window_event() override { inner.on_window_event(); }
      TopmostEventHandler& inner;
      Seen& seen;
    } counting(handler, *seen_);
    // The count reads 1 once the thread is about to enter the loop and 2 once the loop has
    // returned, so a test can tell a running thread from one that has ended.
    served_->fetch_add(1);
    events_->run(counting);
    served_->fetch_add(1);
  }
  void stop() override { events_->stop(); }

 private:
  std::shared_ptr<Seen> seen_;
  std::shared_ptr<std::atomic<int>> served_;
  std::unique_ptr<TopmostEvents> events_;
};

TEST(Win32TopmostEvents, TheKeepersNamedThreadTicksUntilTheKeeperEnds) {
  auto seen = std::make_shared<Seen>();
  auto served = std::make_shared<std::atomic<int>>(0);
  {
    KeepOnTop keeper(
        {.events = [seen, served] { return std::make_unique<WatchedEvents>(seen, served); }},
        nullptr, name_current_thread);
    keeper.start_topmost_keeper(1);
    // Polls every 20 ms for two ticks but gives up after 10 seconds, so a keeper that never ticks
    // fails the checks below instead of hanging the test.
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    while (seen->ticks < 2 && GetTickCount64() < deadline) Sleep(20);
  }
  EXPECT_EQ(served->load(), 2) << "the message loop was ended and the thread joined";
  EXPECT_GE(seen->ticks.load(), 2);
  EXPECT_NE(seen->thread.load(), GetCurrentThreadId());
  // Skipped when the name came back empty, as it does where the system cannot report thread names.
  if (!seen->name.empty()) {
    EXPECT_EQ(seen->name, "quillomead-topmost");
  }
}

TEST(Win32TopmostEvents, TheKeeperStopsAndJoinsItsThreadWhileItWaitsForMessages) {
  // Many short rounds vary the moment of the stop. The count turns 1 just before the inner run is
  // entered, so the keeper may end before the message loop waits or after, and both must lead to a
  // finished thread.
  for (int round = 0; round < 200; ++round) {
    auto served = std::make_shared<std::atomic<int>>(0);
    {
      KeepOnTop keeper({.events = [served] {
        return std::make_unique<WatchedEvents>(std::make_shared<Seen>(), served);
      }});
      keeper.start_topmost_keeper(1);
      while (served->load() == 0) Sleep(0);
    }
    EXPECT_EQ(served->load(), 2) << "round " << round;
  }
  // A stop before the run leaves it nothing to do.
  auto events = system_topmost_events();
  // The stop has to be remembered by the object: the run below is on this same thread, and if it
  // waited for messages nobody would be left to end it.
  events->stop();
  Seen idle;
  struct Counting final : TopmostEventHandler {
    explicit Counting(Seen& seen) : seen(seen) {}
    void on_tick() override { ++seen.ticks; }
    void on_window_event() override {}
    Seen& seen;
  } counting(idle);
  events->run(counting);
  EXPECT_EQ(idle.ticks.load(), 0);
}

}  // namespace
}  // namespace qm
