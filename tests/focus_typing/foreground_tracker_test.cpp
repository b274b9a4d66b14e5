#include "focus_typing/foreground_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "focus_fixture.h"
#include "support/forwarding_window_queries.h"

namespace qm::test {
namespace {

class Tracker : public FocusFixture {
 protected:
  ForegroundTracker tracker{state, desktop, kSelf};
};

TEST_F(Tracker, RecordsTheFrontWindowOfAnotherProgramWithItsTextBox) {
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), editor);
  EXPECT_EQ(state.last_external_control.load(), box);
  EXPECT_TRUE(tracker.seen());
}

TEST_F(Tracker, SeedsFromTheZOrderWhileNothingWasSeen) {
  const WindowHandle desk = desktop.add_window(7, u"", u"Progman");
  desktop.activate(desk);
  state.last_external_control = 0;
  tracker.pass();
  // The editor is the highest eligible window below the desktop; the control stays as it was.
  EXPECT_EQ(state.last_external_window.load(), editor);
  EXPECT_EQ(state.last_external_control.load(), 0u);
  EXPECT_FALSE(tracker.seen());
}

TEST_F(Tracker, SeedingNeverOverwritesAWindowAlreadyRemembered) {
  desktop.activate(bar);
  state.last_external_window = other;
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), other);
}

TEST_F(Tracker, SeedingSkipsWindowsThatCannotBeTheUsersWindow) {
  struct Case {
    const char* what;
    std::function<void(FakeDesktop::Window&)> spoil;
  };
  const std::vector<Case> cases = {
      {"hidden", [](auto& w) { w.visible = false; }},
      {"minimised", [](auto& w) { w.minimized = true; }},
      {"cloaked", [](auto& w) { w.cloaked = true; }},
      {"tool or topmost", [](auto& w) { w.passive = true; }},
      {"untitled", [](auto& w) { w.title = u" \t"; }},
      {"shell class", [](auto& w) { w.class_name = u"WorkerW"; }},
      {"this program", [](auto& w) { w.process = kSelf; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowHandle top = desktop.add_window(kOtherProcess, u"Top");
    c.spoil(desktop.window(top));
    desktop.activate(bar);
    desktop.add_window(kSelf, u"bar again", u"QuillomeadBar");  // the bar stays on top
    EXPECT_EQ(pick_top_app_window(desktop, kSelf), editor);
    desktop.destroy(top);
  }
}

TEST_F(Tracker, TheZOrderWalkStopsAfterTwoThousandWindows) {
  for (int i = 0; i < 1999; ++i) desktop.add_window(kOtherProcess, u"");
  EXPECT_EQ(pick_top_app_window(desktop, kSelf), editor);  // the 2000th window
  desktop.add_window(kOtherProcess, u"");
  EXPECT_EQ(pick_top_app_window(desktop, kSelf), 0u);
}

TEST_F(Tracker, ARecordedTopmostWindowCountsButIsNeverSeeded) {
  desktop.window(other).passive = true;
  desktop.activate(other);
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), other);
}

TEST_F(Tracker, AShellWindowAfterARecordingClearsTheMemoryForGood) {
  tracker.pass();
  const WindowHandle tray = desktop.add_window(7, u"", u"Shell_TrayWnd");
  desktop.activate(tray);
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), 0u);
  EXPECT_EQ(state.last_external_control.load(), 0u);
  desktop.activate(bar);  // no seeding once an outside window was seen
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), 0u);
}

TEST_F(Tracker, TheBarInFrontKeepsTheMemory) {
  tracker.pass();
  desktop.activate(bar);
  tracker.pass();
  desktop.activate(0);
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), editor);
  EXPECT_EQ(state.last_external_control.load(), box);
}

// The fake desktop as a system that tells when it changed: a change count the test moves, and
// the z-order walks made over it.
class CountedDesktop final : public WalkCountingQueries {
 public:
  explicit CountedDesktop(FakeDesktop& desktop) : WalkCountingQueries(desktop) {}

  std::optional<std::uint64_t> changes;

  std::optional<std::uint64_t> change_count() override { return changes; }
};

class SeedingTracker : public FocusFixture {
 protected:
  SeedingTracker() {
    // Only the bar is in front and no other window is eligible: seeding finds nothing.
    desktop.window(editor).visible = false;
    desktop.window(other).visible = false;
    desktop.activate(bar);
  }

  CountedDesktop counted{desktop};
  ForegroundTracker tracker{state, counted, kSelf};
};

TEST_F(SeedingTracker, AFruitlessWalkIsNotRepeatedUntilTheDesktopChanges) {
  counted.changes = 5;
  for (int i = 0; i < 3; ++i) tracker.pass();
  EXPECT_EQ(counted.walks, 1);
  EXPECT_EQ(state.last_external_window.load(), 0u);

  desktop.window(editor).visible = true;  // the editor is shown: the system tells
  counted.changes = 6;
  tracker.pass();
  EXPECT_EQ(counted.walks, 2);
  EXPECT_EQ(state.last_external_window.load(), editor);
}

TEST_F(SeedingTracker, WalksEveryPassWhereTheSystemDoesNotTellOfChanges) {
  for (int i = 0; i < 3; ++i) tracker.pass();
  EXPECT_EQ(counted.walks, 3);
  desktop.window(editor).visible = true;
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), editor);
}

TEST_F(SeedingTracker, AChangeDuringAWalkIsLookedAtByTheNextPass) {
  counted.changes = 1;
  // The editor is shown while the first walk looks at the windows, after it passed the editor.
  counted.during_walk = [&] {
    counted.during_walk = nullptr;
    counted.changes = 2;
  };
  tracker.pass();
  desktop.window(editor).visible = true;
  tracker.pass();
  EXPECT_EQ(counted.walks, 2);
  EXPECT_EQ(state.last_external_window.load(), editor);
}

TEST_F(SeedingTracker, AnEmptiedMemoryIsSeededAgainWithoutAChange) {
  counted.changes = 1;
  desktop.window(editor).visible = true;
  tracker.pass();
  EXPECT_EQ(state.last_external_window.load(), editor);
  state.last_external_window = 0;  // a capture that took the window and cleared the memory
  tracker.pass();
  EXPECT_EQ(counted.walks, 2);
  EXPECT_EQ(state.last_external_window.load(), editor);
}

TEST_F(Tracker, PassesAre120MillisecondsApart) {
  StopSignal stop;
  const auto start = clock.now();
  desktop.at(start + 500ms, [&] { stop.request_stop(); });
  desktop.at(start + 250ms, [&] { desktop.activate(other); });
  tracker.run(clock, stop);
  EXPECT_EQ(state.last_external_window.load(), other);  // seen by the pass at 360 ms
  // Passes at 0, 120, ..., 600; the one at 600 sees the stop, which ends the loop after its sleep.
  EXPECT_EQ(ms_since(start), 720);
}

}  // namespace
}  // namespace qm::test
