#include "focus_typing/focus_watcher.h"

#include <gtest/gtest.h>

#include "focus_fixture.h"

namespace qm::test {
namespace {

class Watcher : public FocusFixture {
 protected:
  Watcher() {
    state.capture_generation = 1;
    state.user_switch_generation = 0;
  }

  // Runs the watcher of generation 1 on the editor and its box until it ends.
  void watch(WindowHandle control = 0) {
    FocusWatcher watcher(context, [this](std::string_view text) { log.emplace_back(text); },
                         {editor, 1, control == 0 ? box : control, kSelf});
    watcher.run(StopSignal());
  }
  // Ends the watch at `when` by releasing the talk then (the watch ends 3 s later).
  void release_at(Clock::Monotonic when) {
    desktop.at(when, [this] { state.talk_release_time = state.release_stamp(); });
  }
  void hold_between(InputKey key, Clock::Monotonic from, Clock::Monotonic to) {
    desktop.at(from, [this, key] { desktop.hold(key, true); });
    desktop.at(to, [this, key] { desktop.hold(key, false); });
  }

  std::vector<std::string> log;
  Clock::Monotonic start = clock.now();
};

TEST_F(Watcher, FocusTheftIsUndoneAndTheWatchGoesOn) {
  desktop.at(start + 100ms, [&] { desktop.activate(other); });
  desktop.at(start + 1000ms, [&] { desktop.activate(other); });
  release_at(start + 1500ms);
  watch();
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_EQ(desktop.set_foreground_calls(), 2);  // pushed back both times
  EXPECT_TRUE(log.empty());
  EXPECT_NE(state.user_switch_generation.load(), 1u);
}

TEST_F(Watcher, TheUsersClickIsTheirOwnSwitch) {
  hold_between(InputKey::LeftButton, start + 85ms, start + 95ms);
  desktop.at(start + 100ms, [&] { desktop.activate(other); });
  watch();
  EXPECT_EQ(desktop.front(), other);
  EXPECT_EQ(state.user_switch_generation.load(), 1u);
  ASSERT_EQ(log.size(), 1u);
  // The click was seen at the poll at 90 ms, the change at the poll at 120 ms.
  EXPECT_EQ(log[0],
            "counted as you switching window, left mouse button 30 ms before, front now "
            "other.exe (OtherClass), 120 ms into Talk");
}

TEST_F(Watcher, InputsAreNamedInTheirTableOrder) {
  const std::vector<std::pair<std::vector<InputKey>, std::string>> cases = {
      {{InputKey::Alt, InputKey::Tab}, "Alt"},
      {{InputKey::Tab}, "Tab"},
      {{InputKey::MiddleButton, InputKey::RightButton}, "right mouse button"},
      {{InputKey::MiddleButton}, "middle mouse button"},
  };
  for (const auto& [keys, name] : cases) {
    SCOPED_TRACE(name);
    log.clear();
    desktop.activate(editor);
    start = clock.now();
    for (const InputKey key : keys) hold_between(key, start + 50ms, start + 70ms);
    desktop.at(start + 80ms, [&] { desktop.activate(other); });
    watch();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("counted as you switching window, " + name + " 30 ms before", 0), 0u)
        << log[0];
  }
}

TEST_F(Watcher, AKeyLetGoBetweenTheTwoReadingsIsAKey) {
  desktop.at(start + 60ms, [&] {
    desktop.hold(InputKey::Tab, true);
    desktop.on_read(InputKey::Tab, [&] { desktop.hold(InputKey::Tab, false); });
  });
  desktop.at(start + 80ms, [&] { desktop.activate(other); });
  watch();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("counted as you switching window, a key 30 ms before", 0), 0u) << log[0];
}

TEST_F(Watcher, TheBarInFrontIsTheftEvenRightAfterAClick) {
  hold_between(InputKey::LeftButton, start + 85ms, start + 95ms);
  desktop.at(start + 100ms, [&] { desktop.activate(bar); });
  release_at(start + 200ms);
  watch();
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_TRUE(log.empty());
}

TEST_F(Watcher, TabInsideTheTargetIsTheUsersSwitchOnlyRightAfterTheKey) {
  const WindowHandle field = desktop.add_child(editor);
  // Without input: theft, the box gets the focus back.
  desktop.at(start + 50ms, [&] { desktop.focus(editor, field); });
  release_at(start + 100ms);
  watch();
  EXPECT_EQ(desktop.focus_in(editor), box);
  EXPECT_TRUE(log.empty());

  // With Tab: the user's switch; the focus stays in the new field.
  state.talk_release_time = 0;
  start = clock.now();
  hold_between(InputKey::Tab, start + 55ms, start + 65ms);  // seen at the poll at 60 ms
  desktop.at(start + 65ms, [&] { desktop.focus(editor, field); });
  watch();
  EXPECT_EQ(desktop.focus_in(editor), field);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Tab 30 ms before, front now editor.exe (EditorClass)"), std::string::npos)
      << log[0];
}

TEST_F(Watcher, AnInputFourHundredMillisecondsBeforeTheChangeDoesNotCount) {
  hold_between(InputKey::LeftButton, start + 0ms, start + 10ms);  // seen at 0 ms
  desktop.at(start + 390ms, [&] { desktop.activate(other); });    // seen at the poll at 390 ms
  release_at(start + 500ms);
  watch();
  // 390 ms after the input: under 400 ms, the user's switch.
  EXPECT_EQ(log.size(), 1u);

  log.clear();
  desktop.activate(editor);
  state.talk_release_time = 0;
  start = clock.now();
  hold_between(InputKey::LeftButton, start + 0ms, start + 10ms);
  desktop.at(start + 391ms, [&] { desktop.activate(other); });  // seen at 420 ms
  release_at(start + 500ms);
  watch();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(desktop.front(), editor);
}

TEST_F(Watcher, AChangeToNoWindowRightAfterAnInputIsTheUsersSwitch) {
  hold_between(InputKey::LeftButton, start + 25ms, start + 35ms);
  desktop.at(start + 40ms, [&] { desktop.activate(0); });
  watch();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "counted as you switching window, left mouse button 30 ms before, front now unknown "
            "program (), 60 ms into Talk");
}

TEST_F(Watcher, TheWatchEndsThreeSecondsAfterTheRelease) {
  release_at(start + 1000ms);
  desktop.at(start + 4100ms, [&] { desktop.activate(other); });
  watch();
  // The release stamp is read back as the moment of release; the first poll at or past 3 s
  // after it ends the watch, so the later theft is not undone.
  EXPECT_EQ(ms_since(start), 4020);
  desktop.activate(other);
  EXPECT_EQ(desktop.front(), other);
}

TEST_F(Watcher, TheWatchEndsWhenTheTargetCloses) {
  desktop.at(start + 200ms, [&] { desktop.destroy(editor); });
  watch();
  EXPECT_EQ(ms_since(start), 210);
}

TEST_F(Watcher, TheWatchEndsWhenTheTextBoxIsGone) {
  desktop.at(start + 200ms, [&] {
    desktop.destroy(box);
    desktop.activate(other);
  });
  watch();
  EXPECT_EQ(ms_since(start), 210 + 80);  // the return brought the window, then found no box
  EXPECT_EQ(desktop.front(), editor);
}

TEST_F(Watcher, ANewCaptureEndsTheOldWatchWithoutTouchingTheFocus) {
  desktop.at(start + 100ms, [&] {
    state.capture_generation = 2;
    desktop.activate(other);
  });
  watch();
  EXPECT_EQ(desktop.front(), other);
  EXPECT_EQ(desktop.set_foreground_calls(), 0);
  // The poll at 120 ms sees the change, its return finds the talk over; the check of the
  // generation after the next sleep ends the watch.
  EXPECT_EQ(ms_since(start), 150);
}

TEST_F(Watcher, TheWatchEndsAfterFifteenMinutes) {
  watch();
  EXPECT_EQ(ms_since(start), 900'000);
}

}  // namespace
}  // namespace qm::test
