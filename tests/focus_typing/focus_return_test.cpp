/*
 * Checks how a talk's target window gets the front back, and its text box the focus, and when
 * nothing may be moved. bring_window_to_front moves the window and refocus_text_box the focus
 * inside it; the other calls tested here build on these moves, under conditions kept in the shared
 * focus state. Waits run on the fake clock, so tests can demand exact milliseconds and place an
 * event in the middle of a wait.
 */
#include "focus_typing/focus_return.h"

#include <gtest/gtest.h>

#include "focus_fixture.h"

namespace qm::test {
namespace {

// Another program is in front, so the editor needs a real return. Its box still holds the focus
// inside the editor, so tests of the focus move it away first.
class Return : public FocusFixture {
 protected:
  Return() { desktop.activate(other); }
};

TEST_F(Return, ATargetAlreadyInFrontNeedsNothing) {
  desktop.activate(editor);
  const auto start = clock.now();
  EXPECT_TRUE(bring_window_to_front(context, editor).ok());
  EXPECT_TRUE(refocus_text_box(context, editor, box).ok());
  EXPECT_EQ(ms_since(start), 0);
  EXPECT_EQ(desktop.set_foreground_calls(), 0);
  EXPECT_EQ(desktop.focus_control_calls(), 0);
}

TEST_F(Return, AMinimisedTargetIsRestoredAndBroughtToTheFront) {
  desktop.window(editor).minimized = true;
  const auto start = clock.now();
  EXPECT_TRUE(bring_window_to_front(context, editor).ok());
  EXPECT_EQ(desktop.restore_calls(), 1);
  EXPECT_FALSE(desktop.window(editor).minimized);
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_EQ(ms_since(start), 80);  // the pause after it is seen in front
}

TEST_F(Return, ARefusedRequestIsForcedOnce) {
  desktop.set_front_policy(FakeDesktop::FrontPolicy::NeedsForce);
  EXPECT_TRUE(bring_window_to_front(context, editor).ok());
  EXPECT_EQ(desktop.set_foreground_calls(), 1);
  EXPECT_EQ(desktop.force_foreground_calls(), 1);
  EXPECT_EQ(desktop.front(), editor);
}

TEST_F(Return, AWindowThatComesToTheFrontLateIsWaitedFor) {
  // Under this policy requests bring nothing to the front, so the success comes from the
  // activation at 1000 ms. Polls are 30 ms apart: the one at 990 ms is too early, the one at 1020
  // ms sees it.
  desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  const auto start = clock.now();
  desktop.at(start + 1000ms, [&] { desktop.activate(editor); });
  EXPECT_TRUE(bring_window_to_front(context, editor).ok());
  EXPECT_EQ(ms_since(start), 1020 + 80);  // seen at the poll at 1020 ms
}

TEST_F(Return, AWindowThatNeverComesToTheFrontFailsAfterOneAndAHalfSeconds) {
  desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  // A title of blanks alone is quoted as empty, but " a b " keeps its outer spaces: titles are not
  // trimmed in general.
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"Editor",
       "Couldn't switch back to \"Editor\" \u2014 nothing was typed. Click into it and "
       "press Talk again."},
      {u"  ",
       "Couldn't switch back to \"\" \u2014 nothing was typed. Click into it and press "
       "Talk again."},
      {u" a b ",
       "Couldn't switch back to \" a b \" \u2014 nothing was typed. Click into it and "
       "press Talk again."},
  };
  for (const auto& [title, text] : cases) {
    desktop.window(editor).title = title;
    const auto start = clock.now();
    const auto result = bring_window_to_front(context, editor);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, text);
    EXPECT_EQ(ms_since(start), 1500);
  }
}

TEST_F(Return, NoControlOrTheWindowItselfNeedsNoFocusing) {
  // Neither value names a separate child control, so the call succeeds without a request, even
  // with the editor behind another window.
  for (const WindowHandle control : {WindowHandle{0}, editor}) {
    EXPECT_TRUE(refocus_text_box(context, editor, control).ok());
  }
  EXPECT_EQ(desktop.focus_control_calls(), 0);
}

TEST_F(Return, AGoneTextBoxFailsAtOnce) {
  struct Case {
    const char* what;
    std::function<WindowHandle()> control;
  };
  // The handle names nothing in the first case, an invisible control in the second and a control
  // of another window in the third. Each fails at 0 ms, without the wait a refused focus gets.
  const std::vector<Case> cases = {
      {"destroyed",
       [&] {
         const WindowHandle c = desktop.add_child(editor);
         desktop.destroy(c);
         return c;
       }},
      {"hidden",
       [&] {
         const WindowHandle c = desktop.add_child(editor);
         desktop.window(c).visible = false;
         return c;
       }},
      {"moved to another window", [&] { return desktop.add_child(other); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowHandle control = c.control();
    const auto start = clock.now();
    const auto result = refocus_text_box(context, editor, control);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, kTextBoxGoneText);
    EXPECT_EQ(ms_since(start), 0);
  }
}

TEST_F(Return, AFocusThatDoesNotMoveFailsAfter600Milliseconds) {
  // The focus has to leave the box first, or the call would succeed without asking for anything.
  desktop.focus(editor, editor);
  desktop.set_focus_refused(true);
  const auto start = clock.now();
  const auto result = refocus_text_box(context, editor, box);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kTextBoxGoneText);
  EXPECT_EQ(ms_since(start), 600);
  // The request is made once and its effect awaited; it is not repeated during the 600 ms.
  EXPECT_EQ(desktop.focus_control_calls(), 1);
}

TEST_F(Return, ReturnsHoldTheFocusReturnLockThroughTheirWaits) {
  desktop.set_front_policy(FakeDesktop::FrontPolicy::Never);
  // Starts as true so that the test also fails if the event does not run. At 500 ms the return is
  // still inside its 1500 ms wait for the window.
  bool lock_was_free = true;
  desktop.at(clock.now() + 500ms, [&] {
    lock_was_free = state.focus_return_lock.try_lock();
    // A lock won here must be given back, or the check after the return would find it taken.
    if (lock_was_free) state.focus_return_lock.unlock();
  });
  EXPECT_FALSE(return_to_target(context, editor, box).ok());
  EXPECT_FALSE(lock_was_free);
  EXPECT_TRUE(state.focus_return_lock.try_lock());  // released after the failure
  state.focus_return_lock.unlock();
}

TEST_F(Return, AReturnOfAnOlderTalkMovesNothing) {
  // The current talk is 5, so a return for talk 4 reports success and does nothing, while one for
  // talk 5 moves both window and focus.
  state.capture_generation = 5;
  EXPECT_TRUE(return_if_current(context, editor, box, 4).ok());
  EXPECT_EQ(desktop.front(), other);
  EXPECT_EQ(desktop.set_foreground_calls(), 0);
  desktop.focus(editor, editor);
  EXPECT_TRUE(return_if_current(context, editor, box, 5).ok());
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_EQ(desktop.focus_in(editor), box);
}

TEST_F(Return, TheCommandNeedsALiveVisibleTarget) {
  const auto expect_closed = [&] {
    const auto result = return_to_typing_target(context);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The window you were typing in has closed.");
  };
  expect_closed();  // before any capture
  state.typing_target_window = editor;
  desktop.window(editor).visible = false;
  expect_closed();
  desktop.destroy(editor);
  expect_closed();
  EXPECT_EQ(desktop.set_foreground_calls(), 0);
}

TEST_F(Return, TheCommandBringsTheWindowButLeavesItsFocus) {
  state.typing_target_window = editor;
  // The box is remembered and lacks the focus, yet the command leaves the focus alone, unlike
  // return_if_current above.
  state.typing_target_control = box;
  desktop.focus(editor, editor);
  EXPECT_TRUE(return_to_typing_target(context).ok());
  EXPECT_EQ(desktop.front(), editor);
  EXPECT_EQ(desktop.focus_in(editor), editor);
  EXPECT_EQ(desktop.focus_control_calls(), 0);
}

TEST_F(Return, TargetHasFocusTriesOneReturnOnlyWhenAllowed) {
  // A user switch belongs to this talk when its generation equals capture_generation: 3 forbids
  // the return, 2 is from an earlier talk and does not.
  state.capture_generation = 3;
  const auto deadline = clock.now() + 3s;

  // The user switched away in this talk: no return.
  state.user_switch_generation = 3;
  EXPECT_FALSE(target_has_focus(context, editor, box, deadline));
  EXPECT_EQ(desktop.set_foreground_calls(), 0);

  // Past the deadline: no return.
  state.user_switch_generation = 2;
  // The deadline equals the present virtual moment, so a return is allowed only while the clock is
  // still before it.
  EXPECT_FALSE(target_has_focus(context, editor, box, clock.now()));
  EXPECT_EQ(desktop.set_foreground_calls(), 0);

  // Otherwise one return, then the test again.
  EXPECT_TRUE(target_has_focus(context, editor, box, deadline));
  EXPECT_EQ(desktop.set_foreground_calls(), 1);
  EXPECT_TRUE(target_has_focus(context, editor, box, deadline));
  EXPECT_EQ(desktop.set_foreground_calls(), 1);

  // A return that works for the window but not the text box answers false.
  desktop.activate(other);
  desktop.focus(editor, editor);
  desktop.set_focus_refused(true);
  EXPECT_FALSE(target_has_focus(context, editor, box, deadline));
}

}  // namespace
}  // namespace qm::test
