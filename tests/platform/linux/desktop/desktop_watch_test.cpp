// The desktop watch on the display of the test run: the foreground tracker walks the z-order once
// while nothing changes, and again as soon as a window is shown or titled; what the desktop
// answers from memory holds every change made before the question, and the tracker's beat takes
// it without a round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_state.h"
#include "focus_typing/foreground_tracker.h"
#include "slow_x_link.h"
#include "support/eventually.h"
#include "support/forwarding_window_queries.h"
#include "support/scoped_variable.h"
#include "support/test_display.h"
// Xlib's macros last.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/linux/desktop/desktop_watch.h"
#include "platform/linux/desktop/desktop_x11.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

class DesktopWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
    connection_ = x11::Connection::open();
    other_ = XOpenDisplay(nullptr);
    if (!connection_ || other_ == nullptr) QM_SKIP_WITHOUT_DISPLAY("the X display cannot be used");
    desktop_ = std::make_unique<x11::X11Desktop>(*connection_);
    counter_ = std::make_unique<WalkCountingQueries>(*desktop_);
  }
  void TearDown() override {
    if (other_ != nullptr) XCloseDisplay(other_);
  }

  // A top-level window of "another program" (another process id), not shown yet.
  ::Window add_window(const char* title) {
    const ::Window window =
        XCreateSimpleWindow(other_, DefaultRootWindow(other_), 10, 10, 200, 100, 0, 0, 0);
    const long pid = static_cast<long>(::getpid()) + 1;
    XChangeProperty(other_, window, XInternAtom(other_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    if (title != nullptr) XStoreName(other_, window, title);
    XSync(other_, False);
    return window;
  }

  // A window of another program made with `add_window` and shown; 0 when `desktop` did not see it
  // shown in time.
  ::Window show_window(x11::X11Desktop& desktop, const char* title) {
    const ::Window window = add_window(title);
    XMapWindow(other_, window);
    XSync(other_, False);
    return eventually([&] { return desktop.is_visible(window); }, 2000ms) ? window : 0;
  }

  // A desktop whose watch connection, opened at its first question, goes through a link (kept
  // by the fixture) that passes everything on `delay` late; null when the watch did not connect.
  std::unique_ptr<x11::X11Desktop> desktop_with_slow_watch(std::chrono::milliseconds delay) {
    slow_link_ = SlowXLink::open(delay);
    if (!slow_link_) return nullptr;
    const ScopedVariable display("DISPLAY", slow_link_->display());
    auto desktop = std::make_unique<x11::X11Desktop>(*connection_);
    if (!desktop->change_count().has_value()) return nullptr;
    return desktop;
  }

  std::unique_ptr<SlowXLink> slow_link_;
  std::unique_ptr<x11::Connection> connection_;
  Display* other_ = nullptr;
  std::unique_ptr<x11::X11Desktop> desktop_;
  std::unique_ptr<WalkCountingQueries> counter_;
  FocusState state_{system_clock()};
};

TEST_F(DesktopWatch, TheTrackerWalksAgainOnlyWhenAWindowIsShownOrTitled) {
  struct Case {
    const char* what;
    const char* title;  // at the start
    bool shown;         // at the start
    void (*change)(Display*, ::Window);
  };
  const Case cases[] = {
      {"shown", "Shown later", false, [](Display* d, ::Window w) { XMapWindow(d, w); }},
      {"titled", nullptr, true, [](Display* d, ::Window w) { XStoreName(d, w, "Titled later"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state_.last_external_window = 0;
    ForegroundTracker tracker(state_, *counter_, static_cast<ProcessId>(::getpid()));
    const ::Window window = add_window(c.title);
    if (c.shown) {
      XMapWindow(other_, window);
      XSync(other_, False);
      ASSERT_TRUE(eventually([&] { return desktop_->is_visible(window); }, 2000ms));
    }
    tracker.pass();
    if (state_.last_external_window.load() != 0) {
      GTEST_SKIP() << "another program's window is on the display";
    }
    // The events of what came before have arrived: from here on nothing changes.
    ASSERT_TRUE(eventually(
        [&] {
          const auto before = desktop_->change_count();
          std::this_thread::sleep_for(50ms);
          tracker.pass();
          return before == desktop_->change_count();
        },
        2000ms));
    const int walks = counter_->walks;
    for (int i = 0; i < 5; ++i) tracker.pass();
    EXPECT_EQ(counter_->walks, walks) << "walked while nothing changed";

    c.change(other_, window);
    XSync(other_, False);
    EXPECT_TRUE(eventually(
        [&] {
          tracker.pass();
          return state_.last_external_window.load() == window;
        },
        2000ms));
    EXPECT_GT(counter_->walks, walks);
    XDestroyWindow(other_, window);
    XSync(other_, False);
  }
}

TEST_F(DesktopWatch, TheFrontWindowAndItsFactsCostNoRequestUntilTheFocusMoves) {
  const ::Window first = add_window("First");
  const ::Window second = add_window("Second");
  for (const ::Window window : {first, second}) XMapWindow(other_, window);
  XSync(other_, False);
  ASSERT_TRUE(eventually([&] { return desktop_->is_visible(second); }, 2000ms));
  ASSERT_TRUE(desktop_->set_foreground(first));
  ASSERT_TRUE(eventually([&] { return desktop_->foreground_window() == first; }, 2000ms));
  (void)desktop_->class_name(first);
  (void)desktop_->window_process_id(first);
  (void)desktop_->is_window(first);
  (void)desktop_->is_minimized(first);

  // Asked again while nothing changes: answered without a request to the server.
  const unsigned long next = connection_->next_request();
  EXPECT_EQ(desktop_->foreground_window(), first);
  EXPECT_EQ(desktop_->window_process_id(first), static_cast<ProcessId>(::getpid()) + 1);
  EXPECT_TRUE(desktop_->is_window(first));
  EXPECT_FALSE(desktop_->is_minimized(first));
  EXPECT_EQ(connection_->next_request(), next);

  // Its facts change: they are read again.
  const Atom wm_state = XInternAtom(other_, "WM_STATE", False);
  const long iconic[2] = {3, 0};
  XChangeProperty(other_, first, wm_state, wm_state, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(iconic), 2);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return desktop_->is_minimized(first); }, 2000ms));
  XDeleteProperty(other_, first, wm_state);

  // Another program moves the focus: the front window follows.
  XSetInputFocus(other_, second, RevertToParent, CurrentTime);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return desktop_->foreground_window() == second; }, 2000ms));
  XSetInputFocus(other_, PointerRoot, RevertToNone, CurrentTime);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return desktop_->foreground_window() == 0; }, 2000ms));
  for (const ::Window window : {first, second}) XDestroyWindow(other_, window);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return !desktop_->is_window(first); }, 2000ms));
}

// What is answered from memory is as fresh as a question to the server: a change another program
// has made (its request done at the server) is in the very next answer, with no wait between,
// even when the watch's events come late. A front window that lagged the focus would take the
// words typed next.
TEST_F(DesktopWatch, AnswersFromMemoryFollowAChangeMadeJustBefore) {
  auto desktop = desktop_with_slow_watch(10ms);
  ASSERT_NE(desktop, nullptr) << "the watch did not connect through a slow link";

  const ::Window first = add_window("First");
  const ::Window second = add_window("Second");
  for (const ::Window window : {first, second}) XMapWindow(other_, window);
  XSync(other_, False);
  ASSERT_TRUE(eventually([&] { return desktop->is_visible(first) && desktop->is_visible(second); },
                         2000ms));
  (void)desktop->top_window();  // the walk watches both windows
  const ::Window pair[] = {first, second};
  const Atom active = XInternAtom(other_, "_NET_ACTIVE_WINDOW", False);
  const Atom wm_check = XInternAtom(other_, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom wm_state = XInternAtom(other_, "WM_STATE", False);
  const auto set_window_property = [&](::Window on, Atom property, ::Window value) {
    XChangeProperty(other_, on, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  };

  struct Case {
    const char* what;
    std::function<void()> before;             // once, before the changes
    std::function<void(int)> change;          // the i-th change, by another program
    std::function<bool(int)> answer_follows;  // whether the answer after it is the new one
    std::function<void()> after;
  };
  const Case cases[] = {
      {"the focus moves between two windows", [] {},
       [&](int i) { XSetInputFocus(other_, pair[i % 2], RevertToParent, CurrentTime); },
       [&](int i) { return desktop->foreground_window() == pair[i % 2]; },
       [&] { XSetInputFocus(other_, PointerRoot, RevertToNone, CurrentTime); }},
      {"a window manager names another active window",
       [&] { set_window_property(DefaultRootWindow(other_), wm_check, first); },
       [&](int i) { set_window_property(DefaultRootWindow(other_), active, pair[i % 2]); },
       [&](int i) { return desktop->foreground_window() == pair[i % 2]; },
       [&] {
         XDeleteProperty(other_, DefaultRootWindow(other_), active);
         XDeleteProperty(other_, DefaultRootWindow(other_), wm_check);
       }},
      {"a window is minimised and restored", [] {},
       [&](int i) {
         const long state[2] = {i % 2 == 0 ? 3L : 1L, 0};
         XChangeProperty(other_, first, wm_state, wm_state, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(state), 2);
       },
       [&](int i) { return desktop->is_minimized(first) == (i % 2 == 0); },
       [&] { XDeleteProperty(other_, first, wm_state); }},
      {"a window's class changes", [] {},
       [&](int i) {
         XClassHint hint{};
         std::string name = "class" + std::to_string(i);
         hint.res_name = name.data();
         hint.res_class = name.data();
         XSetClassHint(other_, second, &hint);
       },
       [&](int i) {
         return desktop->class_name(second) == utf8::to_utf16("class" + std::to_string(i));
       },
       [] {}},
  };
  constexpr int kChanges = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    XSync(other_, False);
    int lagged = 0;
    for (int i = 0; i < kChanges; ++i) {
      (void)c.answer_follows(i + 1);  // the answer before the change is kept in memory
      c.change(i);
      XSync(other_, False);  // done at the server; asked at once
      if (!c.answer_follows(i)) ++lagged;
    }
    EXPECT_EQ(lagged, 0) << "answers that lagged a change, of " << kChanges;
    c.after();
    XSync(other_, False);
  }

  // A window that ended is no window any more.
  for (int i = 0; i < 20; ++i) {
    const ::Window window = add_window("Ends");
    (void)desktop->top_window();
    ASSERT_TRUE(desktop->is_window(window));
    XDestroyWindow(other_, window);
    XSync(other_, False);
    EXPECT_FALSE(desktop->is_window(window)) << "at the " << i << "th window";
  }
  for (const ::Window window : {first, second}) XDestroyWindow(other_, window);
  XSync(other_, False);
}

// A fact memory does not hold is asked of the server at once, whose answer is fresh without the
// watch's round trip (0.4 s late here). Kept from then on, it still follows a change
// made just before the next question.
TEST_F(DesktopWatch, AFactMemoryLacksIsReadWithoutWaitingForTheWatch) {
  auto desktop = desktop_with_slow_watch(400ms);
  ASSERT_NE(desktop, nullptr) << "the watch did not connect through a slow link";
  const ::Window window = show_window(*desktop, "Read");
  ASSERT_NE(window, 0u);
  (void)desktop->top_window();  // the walk watches the window
  const Atom pid_property = XInternAtom(other_, "_NET_WM_PID", False);
  const auto set_pid = [&](long pid) {
    XChangeProperty(other_, window, pid_property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(other_, False);
  };
  const long first = static_cast<long>(::getpid()) + 2;
  set_pid(first);
  (void)desktop->change_count();  // the change reaches memory, which forgets what it kept

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(desktop->window_process_id(window), static_cast<ProcessId>(first));
  EXPECT_TRUE(desktop->is_window(window));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms) << "waited for the watch";

  for (long pid = first + 1; pid < first + 4; ++pid) {
    set_pid(pid);
    EXPECT_EQ(desktop->window_process_id(window), static_cast<ProcessId>(pid));
  }
  XDestroyWindow(other_, window);
  XSync(other_, False);
  EXPECT_FALSE(desktop->is_window(window));
}

// The foreground tracker's beat takes what memory holds as its events arrived: while nothing
// changes it asks neither the server nor the watch, which here answers only a quarter second late.
TEST_F(DesktopWatch, ThePeriodicBeatAnswersFromMemoryWithoutARoundTrip) {
  auto desktop = desktop_with_slow_watch(250ms);
  ASSERT_NE(desktop, nullptr) << "the watch did not connect through a slow link";
  const ::Window window = show_window(*desktop, "Front");
  ASSERT_NE(window, 0u);
  XSetInputFocus(other_, window, RevertToParent, CurrentTime);
  XSync(other_, False);
  ASSERT_EQ(desktop->foreground_window(), window);

  WindowQueries& beat = desktop->for_periodic_beat();
  ASSERT_NE(&beat, desktop.get());
  (void)beat.class_name(window);
  (void)beat.window_process_id(window);
  const unsigned long next = connection_->next_request();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(beat.foreground_window(), window);
    EXPECT_EQ(beat.window_process_id(window), static_cast<ProcessId>(::getpid()) + 1);
  }
  EXPECT_EQ(connection_->next_request(), next) << "asked the server";
  // Each round trip on the watch takes the link's quarter second: five take over a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "waited for the watch";
  XDestroyWindow(other_, window);
  XSync(other_, False);
}

TEST_F(DesktopWatch, CountsTheChangesOfTheRootsChildrenAndOfWatchedWindows) {
  auto watch = x11::DesktopWatch::open();
  ASSERT_NE(watch, nullptr);
  const std::uint64_t at_start = watch->changes();
  const ::Window window = add_window(nullptr);
  EXPECT_TRUE(eventually([&] { return watch->changes() > at_start; }));  // made

  const ::Window watched[] = {window};
  watch->watch(watched);
  const std::uint64_t before = watch->changes();
  XStoreName(other_, window, "Renamed");
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return watch->changes() > before; }));
  XDestroyWindow(other_, window);
  XSync(other_, False);
}

}  // namespace
}  // namespace qm::test
