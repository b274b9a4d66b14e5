#include "focus_typing/capture.h"

#include <gtest/gtest.h>

#include "focus_fixture.h"

namespace qm::test {
namespace {

class Capture : public FocusFixture {
 protected:
  Result<TypingTargetInfo> capture() {
    return capture_typing_target(
        context, [this](const FocusWatcher::Target& target) { watchers.push_back(target); });
  }
  void expect_refused(const Result<TypingTargetInfo>& info) {
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().message,
              "Click into the text box you want to type in, then press Talk.");
    EXPECT_EQ(state.typing_target_window.load(), 0u);
    EXPECT_TRUE(watchers.empty());
  }

  std::vector<FocusWatcher::Target> watchers;
};

TEST_F(Capture, TakesTheFrontWindowOfAnotherProgramAndItsTextBox) {
  const auto info = capture();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(*info, (TypingTargetInfo{"Editor", false}));
  EXPECT_EQ(dump_json(info->to_json()), R"({"title":"Editor","isClaude":false})");
  EXPECT_EQ(state.typing_target_window.load(), editor);
  EXPECT_EQ(state.typing_target_control.load(), box);
  EXPECT_EQ(state.last_external_window.load(), editor);
  EXPECT_EQ(state.last_external_control.load(), box);
  ASSERT_EQ(watchers.size(), 1u);
  EXPECT_EQ(watchers[0].window, editor);
  EXPECT_EQ(watchers[0].generation, 1u);
  EXPECT_EQ(watchers[0].control, box);
  EXPECT_EQ(watchers[0].self, kSelf);
}

TEST_F(Capture, WithTheBarInFrontTakesTheRememberedWindow) {
  state.last_external_window = other;
  state.last_external_control = 0;
  desktop.activate(bar);
  const auto info = capture();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->title, "Other");
  EXPECT_EQ(state.typing_target_window.load(), other);
  EXPECT_EQ(state.typing_target_control.load(), 0u);
  EXPECT_EQ(state.last_external_window.load(), other);
}

TEST_F(Capture, RefusesWithoutAWindowToTypeInto) {
  state.typing_target_control = box;
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"bar in front, nothing remembered", [&] { desktop.activate(bar); }},
      {"no window in front", [&] { desktop.activate(0); }},
      {"remembered window closed",
       [&] {
         state.last_external_window = other;
         desktop.destroy(other);
         desktop.activate(bar);
       }},
      {"front window hidden", [&] { desktop.window(editor).visible = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state.typing_target_window = editor;
    c.arrange();
    expect_refused(capture());
    EXPECT_EQ(state.typing_target_control.load(), box);  // the control keeps its old value
  }
}

TEST_F(Capture, RefusesWithAShellWindowInFrontEvenWithAWindowRemembered) {
  for (const char16_t* shell_class : {u"Progman", u"WorkerW", u"Shell_TrayWnd",
                                      u"Shell_SecondaryTrayWnd", u"NotifyIconOverflowWindow"}) {
    const WindowHandle shell = desktop.add_window(7, u"", shell_class);
    state.last_external_window = editor;
    desktop.activate(shell);
    expect_refused(capture());
  }
}

TEST_F(Capture, ARefusedCaptureStillBeginsATalk) {
  state.talk_release_time = 55;
  ASSERT_TRUE(capture().ok());
  watchers.clear();
  desktop.activate(0);
  state.talk_release_time = 77;
  expect_refused(capture());
  EXPECT_EQ(state.capture_generation.load(), 2u);
  EXPECT_EQ(state.talk_release_time.load(), 0u);
}

TEST_F(Capture, TitleIsAnsweredUntrimmedOrNamedWhenBlank) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"   ", "the window you were using"},
      {u"", "the window you were using"},
      {u" word ", " word "},
      {std::u16string(600, u'x'), std::string(511, 'x')},
  };
  for (const auto& [title, answered] : cases) {
    desktop.window(editor).title = title;
    const auto info = capture();
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->title, answered);
  }
}

TEST_F(Capture, KeepsOnlyAControlInsideTheWindow) {
  const WindowHandle elsewhere = desktop.add_child(other);
  desktop.focus(editor, elsewhere);  // focus of the editor's thread lies in another window
  ASSERT_TRUE(capture().ok());
  EXPECT_EQ(state.typing_target_control.load(), 0u);

  // A remembered control that has been moved out of the remembered window.
  state.last_external_window = editor;
  state.last_external_control = elsewhere;
  desktop.activate(bar);
  ASSERT_TRUE(capture().ok());
  EXPECT_EQ(state.typing_target_window.load(), editor);
  EXPECT_EQ(state.typing_target_control.load(), 0u);
}

TEST_F(Capture, TellsTheClaudeStoreApp) {
  desktop.set_process(kEditorProcess,
                      {"C:\\Program Files\\WindowsApps\\Claude_1\\app\\Claude.exe"});
  const auto info = capture();
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->is_claude);
}

TEST_F(Capture, GenerationsCountEveryCapture) {
  ASSERT_TRUE(capture().ok());
  ASSERT_TRUE(capture().ok());
  ASSERT_EQ(watchers.size(), 2u);
  EXPECT_EQ(watchers[0].generation, 1u);
  EXPECT_EQ(watchers[1].generation, 2u);
}

}  // namespace
}  // namespace qm::test
