/*
 * Drives KeepOnTop against a fake desktop that records each placement, with most tests firing the
 * ticks and window events by hand on their own thread. The Keeper fixture starts a keeper, lets
 * its thread body run to the end and keeps the handler that the body passed to run(); the tests
 * then call that handler and count the "topmost" calls. Ticks are counted from that start, so a
 * test that relies on which tick is forced must count the ones already fired. One test uses a real
 * thread instead, to check that the keeper's end wakes and joins it.
 */
#include "keep_on_top/keep_on_top.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/fake_topmost_windows.h"
#include "support/gate.h"
#include "support/manual_threads.h"

namespace qm {
namespace {

using test::FakeTopmostWindows;

constexpr WindowHandle kBar = 1;
constexpr WindowHandle kOther = 2;
constexpr std::uint32_t kOtherProcess = 200;

// Events that the test fires itself: run() hands over its handler and returns.
class FiredEvents final : public TopmostEvents {
 public:
  // Holds a reference to the test's own pointer, so the handler stays reachable after the keeper
  // takes ownership of this object.
  explicit FiredEvents(TopmostEventHandler*& handler) : handler_(handler) {}
  void run(TopmostEventHandler& handler) override { handler_ = &handler; }
  void stop() override {}

 private:
  TopmostEventHandler*& handler_;
};

// A started keeper with its surroundings. The keeper is declared last, so it is destroyed first,
// while the desktop, the threads and the handler pointer it works with still exist.
struct Keeper {
  FakeTopmostWindows desktop;
  test::ManualThreads threads;
  int events_made = 0;
  TopmostEventHandler* handler = nullptr;
  std::unique_ptr<KeepOnTop> keeper = std::make_unique<KeepOnTop>(desktop.keeper_desktop([this] {
    ++events_made;
    return std::make_unique<FiredEvents>(handler);
  }),
                                                                  &threads);

  // A visible bar that is already topmost, at the front, and started.
  Keeper() {
    desktop.add_front(kBar, {.topmost = true});
    keeper->start_topmost_keeper(kBar);
    // Runs the thread body here, on the test's thread. It returns because FiredEvents::run() does
    // not block, and from then on `handler` is set.
    threads.run(0);
    // Drops the placement of the forced first re-assert, so placed() starts at 0. The keeper's own
    // reasserts() is not reset and stays at 1.
    desktop.calls.clear();
  }
  int placed() const { return desktop.placements("topmost"); }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) handler->on_tick();
  }
};

TEST(KeepOnTop, StateBeforeTheBarIsKnownIsEnabledButNeitherTopmostNorCovered) {
  FakeTopmostWindows desktop;
  KeepOnTop keeper(desktop.keeper_desktop());
  EXPECT_EQ(dump_json(keeper.keep_on_top_state().to_json()),
            R"({"enabled":true,"topmost":false,"covered":false,"reasserts":0})");
  // The bar exists on the desktop here, so the empty call list at the end is due to the missing
  // part and not to a missing window.
  desktop.add_front(kBar, {});
  // Any of the three desktops missing: no window exists for the keeper.
  struct Case {
    const char* name;
    void (*drop)(KeeperDesktop&);
  } const cases[] = {
      {"no topmost windows", [](KeeperDesktop& d) { d.topmost = nullptr; }},
      {"no window queries", [](KeeperDesktop& d) { d.windows = nullptr; }},
      {"no process queries", [](KeeperDesktop& d) { d.processes = nullptr; }},
  };
  for (const auto& c : cases) {
    KeeperDesktop partial = desktop.keeper_desktop();
    c.drop(partial);
    KeepOnTop no_desktop(partial);
    no_desktop.start_topmost_keeper(kBar);
    no_desktop.reassert_topmost(true);
    no_desktop.apply_keep_on_top(true);
    no_desktop.show_bar_without_focus();
    EXPECT_EQ(dump_json(no_desktop.keep_on_top_state().to_json()),
              R"({"enabled":true,"topmost":false,"covered":false,"reasserts":0})")
        << c.name;
  }
  // Covers the first keeper as well: building it and asking for its state placed nothing.
  EXPECT_TRUE(desktop.calls.empty());
}

TEST(KeepOnTop, StartStoresEveryHandleButStartsOneThreadOnlyAndNeverRetries) {
  Keeper k;
  EXPECT_EQ(k.threads.names(), (std::vector<std::string>{"quillomead-topmost"}));
  EXPECT_EQ(k.events_made, 1);
  EXPECT_EQ(k.keeper->reasserts(), 1u) << "the thread's first act is a forced re-assert";
  ASSERT_NE(k.handler, nullptr) << "then it serves the events";
  k.desktop.add_back(7, {});
  k.keeper->start_topmost_keeper(7);
  EXPECT_EQ(k.threads.count(), 1u);
  k.keeper->reassert_topmost(true);
  EXPECT_EQ(k.desktop.calls.back(), "topmost:7") << "the later handle is the bar now";

  // Now the start fails: the factory answers null and the threads refuse. The second call must not
  // ask the factory again, so events_made stays at 1.
  FakeTopmostWindows desktop;
  test::ManualThreads refusing;
  refusing.refuse(true);
  int events_made = 0;
  KeepOnTop keeper(desktop.keeper_desktop([&] {
    ++events_made;
    return std::unique_ptr<TopmostEvents>();
  }),
                   &refusing);
  keeper.start_topmost_keeper(kBar);
  keeper.start_topmost_keeper(kBar);
  EXPECT_EQ(events_made, 1) << "no retry";
  EXPECT_EQ(refusing.count(), 0u);
}

// Events that block in run() until stop(), as the system's do between ticks.
struct BlockingEvents final : TopmostEvents {
  // Shared with the test because the keeper destroys its events before the counts are read. The
  // counters are atomic since the keeper's thread writes them while the test's thread polls.
  struct Seen {
    std::atomic<int> entered{0};
    std::atomic<int> returned{0};
  };
  explicit BlockingEvents(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  void run(TopmostEventHandler&) override {
    ++seen_->entered;
    stopped_.wait();
    ++seen_->returned;
  }
  void stop() override { stopped_.open(); }

 private:
  std::shared_ptr<Seen> seen_;
  test::Gate stopped_;
};

TEST(KeepOnTop, TheKeeperStopsAndJoinsItsThreadWhenItEnds) {
  // Many rounds: a wake-up lost now and then would leave the keeper's end waiting.
  for (int round = 0; round < 200; ++round) {
    FakeTopmostWindows desktop;
    desktop.add_front(kBar, {});
    auto seen = std::make_shared<BlockingEvents::Seen>();
    {
      KeepOnTop keeper(
          desktop.keeper_desktop([seen] { return std::make_unique<BlockingEvents>(seen); }));
      // The loop below waits until the thread is inside run(), so that the keeper ends while its
      // thread is really blocked.
      keeper.start_topmost_keeper(kBar);
      while (seen->entered.load() == 0) std::this_thread::yield();
    }
    // The blocked thread was woken through its events and has ended.
    EXPECT_EQ(seen->returned.load(), 1) << "round " << round;
    // The one placement is the thread's forced first re-assert; these events never fire a tick.
    EXPECT_EQ(desktop.placements("topmost"), 1) << "round " << round;
  }
}

TEST(KeepOnTop, AnyVisibleWindowOfAnotherProcessAboveTheBarCoversIt) {
  struct Case {
    const char* name;
    // A default window is visible and belongs to this process, so each case names only what
    // differs.
    FakeTopmostWindows::Window above;
    bool covered;
  } const cases[] = {
      {"visible, other process", {.process = kOtherProcess}, true},
      {"hidden, other process", {.process = kOtherProcess, .visible = false}, false},
      {"visible, this process", {}, false},
      {"minimised but visible, other process", {.process = kOtherProcess, .minimized = true}, true},
      // X11 unmaps a minimised window: it counts as visible to the desktop but covers nothing.
      {"minimised and unmapped, other process",
       {.process = kOtherProcess, .visible = false, .minimized = true},
       false},
  };
  for (const auto& c : cases) {
    Keeper k;
    k.desktop.add_front(kOther, c.above);
    EXPECT_EQ(k.keeper->bar_is_covered(kBar), c.covered) << c.name;
    EXPECT_EQ(k.keeper->keep_on_top_state().covered, c.covered) << c.name;
    // This is tick 1, which is not forced, so a placement can only come from the bar being
    // covered.
    k.ticks(1);  // an unforced tick
    EXPECT_EQ(k.placed(), c.covered ? 1 : 0) << c.name;
  }
}

// The walk goes upwards from the bar and has a fixed limit. At depth 4097 the foreign window is
// the last one looked at; at 4098 there are 4097 own windows before it and it is missed.
TEST(KeepOnTop, TheWalkLooksPastOwnWindowsAndStopsAfter4097Windows) {
  for (const int depth : {1, 50, 4097, 4098}) {
    Keeper k;
    // `depth - 1` windows of this program, then one of another program.
    for (int i = 0; i < depth - 1; ++i) k.desktop.add_front(100 + i, {});
    k.desktop.add_front(kOther, {.process = kOtherProcess});
    EXPECT_EQ(k.keeper->bar_is_covered(kBar), depth <= 4097) << depth;
  }
  Keeper loop;
  loop.desktop.add_front(3, {});
  // Above the bar is 3 and above 3 is the bar again. Without the limit the walk would never end;
  // with it, it has met only own windows and answers false.
  loop.desktop.link_above(3, kBar);  // a z-order that runs in a circle
  EXPECT_FALSE(loop.keeper->bar_is_covered(kBar));
}

TEST(KeepOnTop, UnforcedTicksPlaceOnlyWhenTheBarLostItsMarkOrIsCovered) {
  Keeper k;
  k.ticks(3);
  EXPECT_EQ(k.placed(), 0) << "topmost and uncovered";
  k.desktop.window(kBar).topmost = false;
  k.ticks(1);  // tick 4 is forced anyway; check the next one
  // Tick 4 has put the mark back, so it is taken away again, and the calls are cleared to leave
  // only tick 5 to be counted.
  k.desktop.window(kBar).topmost = false;
  k.desktop.calls.clear();
  k.ticks(1);
  EXPECT_EQ(k.placed(), 1) << "the mark was lost";
}

// The bar stays topmost and uncovered throughout, so each placement seen here comes from the
// forced beat alone.
TEST(KeepOnTop, EveryFourthTickIsForced) {
  Keeper k;
  std::vector<int> placed_at;
  for (int tick = 1; tick <= 12; ++tick) {
    const int before = k.placed();
    k.ticks(1);
    if (k.placed() > before) placed_at.push_back(tick);
  }
  EXPECT_EQ(placed_at, (std::vector<int>{4, 8, 12}));
}

TEST(KeepOnTop, AWindowEventPlacesAtOnceAndForcesTheNextFourTicks) {
  Keeper k;
  k.ticks(1);  // tick 1
  // The event's own placement comes before the loop reads `before`, so it does not show up in
  // placed_at.
  k.handler->on_window_event();
  EXPECT_EQ(k.placed(), 1);
  std::vector<int> placed_at;
  for (int tick = 2; tick <= 12; ++tick) {
    const int before = k.placed();
    k.ticks(1);
    if (k.placed() > before) placed_at.push_back(tick);
  }
  // Burst ticks 2 to 5, then the steady beat at 8 and 12 (the count includes burst ticks).
  EXPECT_EQ(placed_at, (std::vector<int>{2, 3, 4, 5, 8, 12}));
}

// The event and the eight ticks include forced placements, so this shows that even force does not
// get past the check of the bar's state.
TEST(KeepOnTop, NothingIsPlacedWhileTheBarIsGoneHiddenOrMinimised) {
  struct Case {
    const char* name;
    void (*change)(FakeTopmostWindows&);
  } const cases[] = {
      {"hidden", [](FakeTopmostWindows& d) { d.window(kBar).visible = false; }},
      {"minimised", [](FakeTopmostWindows& d) { d.window(kBar).minimized = true; }},
      {"destroyed", [](FakeTopmostWindows& d) { d.destroy(kBar); }},
  };
  for (const auto& c : cases) {
    Keeper k;
    c.change(k.desktop);
    k.handler->on_window_event();
    k.ticks(8);
    EXPECT_EQ(k.placed(), 0) << c.name;
  }
}

TEST(KeepOnTop, ReassertsCountOnlyAcceptedTopmostPlacements) {
  Keeper k;
  const auto start = k.keeper->reasserts();
  // Refused placements go through both paths, the re-assert and the setting, and neither may raise
  // the count.
  k.desktop.refuse_placements = true;
  k.keeper->reassert_topmost(true);
  k.keeper->apply_keep_on_top(true);
  EXPECT_EQ(k.keeper->reasserts(), start);
  k.desktop.refuse_placements = false;
  k.keeper->apply_keep_on_top(false);
  EXPECT_EQ(k.keeper->reasserts(), start) << "taking the mark away is not a re-assert";
  k.keeper->apply_keep_on_top(true);
  EXPECT_EQ(k.keeper->reasserts(), start + 1);
}

// Eight ticks after a window event would normally place the bar several times, with a foreign
// window on top as a further reason. The setting overrides all of these.
TEST(KeepOnTop, TurnedOffNoTickEventOrShowPlacesTheBarUntilTurnedOnAgain) {
  Keeper k;
  k.keeper->apply_keep_on_top(false);
  EXPECT_FALSE(k.desktop.window(kBar).topmost);
  EXPECT_EQ(k.desktop.calls, (std::vector<std::string>{"not-topmost:1"}));
  k.desktop.add_front(kOther, {.process = kOtherProcess});
  k.handler->on_window_event();
  k.ticks(8);
  k.desktop.window(kBar).minimized = true;
  k.keeper->show_bar_without_focus();
  EXPECT_EQ(k.placed(), 0);
  EXPECT_EQ(k.desktop.placements("show"), 1) << "the minimised bar still comes back";
  EXPECT_FALSE(k.keeper->keep_on_top_state().enabled);

  k.keeper->apply_keep_on_top(true);
  EXPECT_EQ(k.placed(), 1);
  EXPECT_TRUE(k.desktop.window(kBar).topmost);
}

// Unlike a tick, a change of the setting places even a hidden bar.
TEST(KeepOnTop, ApplyDoesNotLookAtVisibilityButNeedsAWindow) {
  Keeper k;
  k.desktop.window(kBar).visible = false;
  k.keeper->apply_keep_on_top(true);
  EXPECT_EQ(k.placed(), 1);
  k.desktop.destroy(kBar);
  k.keeper->apply_keep_on_top(true);
  k.keeper->apply_keep_on_top(false);
  // The single call is the placement made before the bar was destroyed; the two later changes
  // reached no window.
  EXPECT_EQ(k.desktop.calls.size(), 1u);
  EXPECT_FALSE(k.keeper->enabled()) << "the setting is stored even without a window";
}

TEST(KeepOnTop, ShowWithoutFocusTouchesOnlyAMinimisedBar) {
  Keeper visible;
  const auto before = visible.keeper->reasserts();
  visible.keeper->show_bar_without_focus();
  EXPECT_TRUE(visible.desktop.calls.empty());
  EXPECT_EQ(visible.keeper->reasserts(), before);

  Keeper minimised;
  minimised.desktop.window(kBar).minimized = true;
  minimised.keeper->show_bar_without_focus();
  // The order matters here: the bar is brought back first and marked topmost second.
  EXPECT_EQ(minimised.desktop.calls, (std::vector<std::string>{"show:1", "topmost:1"}));
  EXPECT_FALSE(minimised.desktop.window(kBar).minimized);
}

TEST(KeepOnTop, StateOfADestroyedBarKeepsEnabledAndReasserts) {
  Keeper k;
  k.desktop.add_front(kOther, {.process = kOtherProcess});
  k.keeper->apply_keep_on_top(false);
  k.keeper->apply_keep_on_top(true);
  // Window 9 arrives after the last placement, so it lies above the bar whatever that placement
  // did to kOther.
  k.desktop.add_front(9, {.process = kOtherProcess});
  // The two re-asserts are the one at the start and the one from turning the setting on; turning
  // it off did not count.
  EXPECT_EQ(dump_json(k.keeper->keep_on_top_state().to_json()),
            R"({"enabled":true,"topmost":true,"covered":true,"reasserts":2})");
  k.desktop.destroy(kBar);
  EXPECT_EQ(dump_json(k.keeper->keep_on_top_state().to_json()),
            R"({"enabled":true,"topmost":false,"covered":false,"reasserts":2})");
}

}  // namespace
}  // namespace qm
