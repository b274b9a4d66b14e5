// The keeper's X11 backend against a real X server without a window manager. The test stands in
// for one where it needs to: it publishes the stacking list and the window states, and watches
// the requests that the backend sends to the root window.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "keep_on_top/keep_on_top.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "platform/topmost_window.h"
#include "support/test_display.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm {
namespace {

class WindowManagerStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
    desktop_ = open_system_desktop();
    services_ = desktop_->services();
    if (dynamic_cast<NoDesktop*>(services_.windows) != nullptr)
      QM_SKIP_WITHOUT_DISPLAY("no usable display");
    root_ = DefaultRootWindow(display_);
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    if (!property(root_, check, XA_WINDOW).empty()) {
      GTEST_SKIP() << "a window manager runs on this display; the test plays one itself";
    }
    // Watching (not redirecting, which only one client may do) is enough to see the requests.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
    stacking_ = atom("_NET_CLIENT_LIST_STACKING");
    state_ = atom("_NET_WM_STATE");
    above_ = atom("_NET_WM_STATE_ABOVE");
    hidden_ = atom("_NET_WM_STATE_HIDDEN");
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    for (const Window w : made_) XDestroyWindow(display_, w);
    XDeleteProperty(display_, root_, stacking_);
    XSelectInput(display_, root_, NoEventMask);
    XCloseDisplay(display_);
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::vector<unsigned long> property(Window w, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display_, w, name, 0, 1024, False, type, &actual, &format, &count, &left,
                           &data) == Success &&
        data != nullptr) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return out;
  }
  void set_cardinals(Window w, Atom name, Atom type, std::vector<long> values) {
    XChangeProperty(display_, w, name, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display_, False);
  }

  // A mapped top-level window of process `pid`.
  Window make_window(long pid, bool mapped = true) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // mapped at once: no window manager acts on it
    const Window w = XCreateWindow(display_, root_, 10, 10, 100, 40, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attributes);
    set_cardinals(w, atom("_NET_WM_PID"), XA_CARDINAL, {pid});
    if (mapped) XMapWindow(display_, w);
    XSync(display_, False);
    made_.push_back(w);
    return w;
  }
  void publish_stacking(std::vector<long> bottom_to_top) {
    set_cardinals(root_, stacking_, XA_WINDOW, std::move(bottom_to_top));
  }

  // The next event of `type` about `window` seen on the root. Other programs on the same display
  // (a window manager's helpers, another test's processes) send such events too.
  std::optional<XEvent> next_request(int type, Window window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
      XSync(display_, False);
      while (XPending(display_) > 0) {
        XNextEvent(display_, &event);
        if (event.type != type) continue;
        const Window about = type == MapNotify ? event.xmap.window : event.xany.window;
        if (about == window) return event;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Bottom to top, as X stacks the root's children.
  // Whether `upper` stands above `lower` in the server's stacking order (other programs' windows
  // on the same display do not matter).
  bool stacked_above(Window upper, Window lower) {
    const auto order = x_stacking();
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
  }

  std::vector<Window> x_stacking() {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, root_, &root_return, &parent, &children, &count) && children) {
      out.assign(children, children + count);
      XFree(children);
    }
    return out;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  Atom stacking_ = None, state_ = None, above_ = None, hidden_ = None;
  std::vector<Window> made_;
  std::unique_ptr<SystemDesktop> desktop_;
  DesktopServices services_;
  TopmostWindows& windows_ = system_topmost_windows();
  KeeperDesktop keeper_desktop() {
    return {.topmost = &windows_, .windows = services_.windows, .processes = services_.processes};
  }
  const long own_ = static_cast<long>(getpid());
  const long other_ = static_cast<long>(getpid()) + 100000;
};

TEST_F(WindowManagerStandIn, FactsOfRealWindows) {
  // The keeper's own facts, and those it asks the desktop for.
  WindowQueries& desktop = *services_.windows;
  const Window bar = make_window(own_);
  const Window hidden = make_window(other_, false);
  EXPECT_TRUE(desktop.is_window(bar));
  EXPECT_TRUE(windows_.is_mapped(bar));
  EXPECT_FALSE(windows_.is_mapped(hidden));
  EXPECT_EQ(desktop.window_process_id(bar), static_cast<std::uint32_t>(own_));
  EXPECT_EQ(desktop.window_process_id(hidden), static_cast<std::uint32_t>(other_));
  EXPECT_EQ(services_.processes->current_process_id(), static_cast<std::uint32_t>(own_));

  // A window manager unmaps a minimised window: the desktop still counts it as visible, the
  // keeper does not count it as mapped.
  set_cardinals(hidden, atom("WM_STATE"), atom("WM_STATE"), {IconicState, 0});
  EXPECT_TRUE(desktop.is_visible(hidden));
  EXPECT_FALSE(windows_.is_mapped(hidden));

  EXPECT_FALSE(windows_.has_topmost_style(bar));
  set_cardinals(bar, state_, XA_ATOM, {static_cast<long>(above_)});
  EXPECT_TRUE(windows_.has_topmost_style(bar));

  EXPECT_FALSE(desktop.is_minimized(bar));
  set_cardinals(bar, atom("WM_STATE"), atom("WM_STATE"), {IconicState, 0});
  EXPECT_TRUE(desktop.is_minimized(bar));
  set_cardinals(bar, atom("WM_STATE"), atom("WM_STATE"), {NormalState, 0});
  set_cardinals(bar, state_, XA_ATOM, {static_cast<long>(hidden_)});
  EXPECT_TRUE(desktop.is_minimized(bar));

  const Window gone = make_window(own_);
  XDestroyWindow(display_, gone);
  XSync(display_, False);
  made_.pop_back();
  EXPECT_FALSE(desktop.is_window(gone)) << "a destroyed window is an error the backend absorbs";
  EXPECT_FALSE(windows_.is_mapped(gone));
  EXPECT_FALSE(windows_.place_topmost(gone));
}

TEST_F(WindowManagerStandIn, TheStackingListDecidesWhatCoversTheBar) {
  const Window bar = make_window(own_);
  const Window own_above = make_window(own_);
  const Window other = make_window(other_);
  const Window other_hidden = make_window(other_, false);
  const Window other_minimised = make_window(other_, false);
  set_cardinals(other_minimised, atom("WM_STATE"), atom("WM_STATE"), {IconicState, 0});
  auto keeper = std::make_unique<KeepOnTop>(keeper_desktop());

  EXPECT_EQ(windows_.window_above(bar), 0u) << "without a stacking list nothing is above";
  EXPECT_FALSE(keeper->bar_is_covered(bar));

  publish_stacking(
      {static_cast<long>(bar), static_cast<long>(own_above), static_cast<long>(other)});
  EXPECT_EQ(windows_.window_above(bar), own_above);
  EXPECT_EQ(windows_.window_above(other), 0u);
  EXPECT_TRUE(keeper->bar_is_covered(bar)) << "past this program's own window";

  publish_stacking(
      {static_cast<long>(bar), static_cast<long>(own_above), static_cast<long>(other_hidden)});
  EXPECT_FALSE(keeper->bar_is_covered(bar)) << "a hidden window does not count";
  publish_stacking({static_cast<long>(bar), static_cast<long>(other_minimised)});
  EXPECT_FALSE(keeper->bar_is_covered(bar)) << "nor does a minimised one";

  publish_stacking({static_cast<long>(other), static_cast<long>(bar)});
  EXPECT_FALSE(keeper->bar_is_covered(bar));
}

TEST_F(WindowManagerStandIn, PlacementsAskTheWindowManagerForTheAboveStateAndRaise) {
  const Window bar = make_window(own_);
  const Window other = make_window(other_);
  ASSERT_TRUE(stacked_above(other, bar));
  ASSERT_TRUE(windows_.place_topmost(bar));
  EXPECT_TRUE(stacked_above(bar, other)) << "without a window manager the raise is done at once";
  auto message = next_request(ClientMessage, bar);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->xclient.window, bar);
  EXPECT_EQ(message->xclient.message_type, state_);
  EXPECT_EQ(message->xclient.data.l[0], 1) << "add";
  EXPECT_EQ(static_cast<Atom>(message->xclient.data.l[1]), above_);

  ASSERT_TRUE(windows_.place_not_topmost(bar));
  message = next_request(ClientMessage, bar);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->xclient.data.l[0], 0) << "remove";
  EXPECT_EQ(static_cast<Atom>(message->xclient.data.l[1]), above_);
}

TEST_F(WindowManagerStandIn, AMinimisedBarIsMappedAgainWithoutTakingTheFocus) {
  const Window bar = make_window(own_, false);
  ASSERT_FALSE(windows_.is_mapped(bar));
  windows_.show_no_activate(bar);
  const auto mapped = next_request(MapNotify, bar);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->xmap.window, bar);
  EXPECT_TRUE(windows_.is_mapped(bar));
  EXPECT_EQ(property(bar, atom("_NET_WM_USER_TIME"), XA_CARDINAL), std::vector<unsigned long>{0});
}

// Counts the ticks it is given.
struct CountingHandler final : TopmostEventHandler {
  void on_tick() override { ++ticks; }
  void on_window_event() override { ++window_events; }
  std::atomic<int> ticks{0};
  std::atomic<int> window_events{0};
};

TEST(TopmostEventsX11, TicksUntilStoppedAndAStopBeforeTheRunEndsItAtOnce) {
  auto events = system_topmost_events();
  CountingHandler handler;
  std::thread serving([&] { events->run(handler); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (handler.ticks < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  events->stop();
  serving.join();  // a stop that did not end the run would hang here
  EXPECT_GE(handler.ticks.load(), 2);
  EXPECT_EQ(handler.window_events.load(), 0) << "X11 reports no window events";

  auto stopped_first = system_topmost_events();
  stopped_first->stop();
  CountingHandler idle;
  stopped_first->run(idle);
  EXPECT_EQ(idle.ticks.load(), 0);
}

// The system's events, telling the test when the keeper's thread has come to them.
class WatchedEvents final : public TopmostEvents {
 public:
  explicit WatchedEvents(std::shared_ptr<std::atomic<int>> served)
      : served_(std::move(served)), events_(system_topmost_events()) {}
  void run(TopmostEventHandler& handler) override {
    served_->fetch_add(1);
    events_->run(handler);
    served_->fetch_add(1);
  }
  void stop() override { events_->stop(); }

 private:
  std::shared_ptr<std::atomic<int>> served_;
  std::unique_ptr<TopmostEvents> events_;
};

TEST(TopmostEventsX11, TheKeeperStopsAndJoinsItsThreadWhenItEnds) {
  // No window is needed: the keeper's thread waits for its beat all the same.
  for (int round = 0; round < 200; ++round) {
    auto served = std::make_shared<std::atomic<int>>(0);
    {
      KeepOnTop keeper({.events = [served] { return std::make_unique<WatchedEvents>(served); }});
      keeper.start_topmost_keeper(1);
      while (served->load() == 0) std::this_thread::yield();
    }
    EXPECT_EQ(served->load(), 2) << "round " << round << ": the thread has left its events";
  }
}

}  // namespace
}  // namespace qm
