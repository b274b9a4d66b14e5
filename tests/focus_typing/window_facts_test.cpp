/*
 * Checks what the program reads about a window: class name, title, shell class, process name,
 * store app path and focused control. Each test changes the fixture's editor window, its process
 * or the focus, then asks one free function and compares the answer. Where handle 0 is passed, for
 * no window, the answer is a plain fallback: false, "unknown program" or 0.
 */
#include "focus_typing/window_facts.h"

#include <gtest/gtest.h>

#include "focus_fixture.h"

namespace qm::test {
namespace {

using WindowFacts = FocusFixture;

// The limits count UTF-16 units, before the conversion to UTF-8: 130 units become 127 and 600
// become 511.
TEST_F(WindowFacts, ClassNamesAndTitlesAreCutToTheirBuffers) {
  desktop.window(editor).class_name = std::u16string(130, u'c');
  desktop.window(editor).title = std::u16string(600, u't');
  EXPECT_EQ(window_class_name(desktop, editor), std::string(127, 'c'));
  EXPECT_EQ(window_title(desktop, editor), std::string(511, 't'));

  // A cut between the two halves of a surrogate pair leaves a lone half: U+FFFD.
  desktop.window(editor).title = std::u16string(510, u'a') + u"\U0001F3A4";
  // 510 letters and a pair make 512 units, so the cut at 511 keeps only the first half of the
  // pair.
  EXPECT_EQ(window_title(desktop, editor), std::string(510, 'a') + "\uFFFD");
  // 509 letters and a pair make exactly 511 units, so the pair survives whole.
  desktop.window(editor).title = std::u16string(509, u'a') + u"\U0001F3A4";
  EXPECT_EQ(window_title(desktop, editor), std::string(509, 'a') + "\U0001F3A4");
}

TEST_F(WindowFacts, ShellClassesMatchExactly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Progman", true},
      {"WorkerW", true},
      {"Shell_TrayWnd", true},
      {"Shell_SecondaryTrayWnd", true},
      {"NotifyIconOverflowWindow", true},
      {"progman", false},
      {"Progman ", false},
      {"Shell_TrayWnd2", false},
      {"", false},
  };
  for (const auto& [name, shell] : cases) EXPECT_EQ(is_shell_window_class(name), shell) << name;
}

TEST_F(WindowFacts, ClaudeStoreAppIsTellByItsLowerCasedPath) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"C:\\Program Files\\WindowsApps\\Claude_1.0.0_x64\\app\\claude.exe", true},
      {"C:\\PROGRAM FILES\\WINDOWSAPPS\\CLAUDE_1\\Claude.EXE", true},
      {"C:\\Users\\me\\AppData\\Local\\AnthropicClaude\\claude.exe", false},
      {"C:\\Program Files\\WindowsApps\\Claude\\claude.exe.old", false},
      {"C:\\Program Files\\WindowsApps\\Claude\\notclaude.exe", true},
      {"", false},  // the path cannot be read
  };
  for (const auto& [path, claude] : cases) {
    desktop.set_process(kEditorProcess, {path});
    // The fake desktop is passed twice because it answers both the window and the process queries.
    EXPECT_EQ(is_claude_store_app(desktop, desktop, editor), claude) << path;
  }
  EXPECT_FALSE(is_claude_store_app(desktop, desktop, 0));
}

TEST_F(WindowFacts, ProcessNameIsTheFileNameOfTheImagePath) {
  // Both slashes separate. A path ending in one gives an empty name, not the fallback, which is
  // kept for an unreadable path or no window.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Apps\\Editor.exe", "Editor.exe"},
      {"C:\\Apps\\", ""},
      {"editor.exe", "editor.exe"},
      {"/usr/bin/gedit", "gedit"},
      {"", "unknown program"},
  };
  for (const auto& [path, name] : cases) {
    desktop.set_process(kEditorProcess, {path});
    EXPECT_EQ(window_process_name(desktop, desktop, editor), name) << path;
  }
  EXPECT_EQ(window_process_name(desktop, desktop, 0), "unknown program");
}

TEST_F(WindowFacts, FocusedControlMustLieInTheWindow) {
  EXPECT_EQ(focused_control_of(desktop, editor), box);
  desktop.focus(editor, editor);
  EXPECT_EQ(focused_control_of(desktop, editor), editor);
  const WindowHandle elsewhere = desktop.add_child(other);
  desktop.focus(editor, elsewhere);  // the thread's focus is in another top-level window
  EXPECT_EQ(focused_control_of(desktop, editor), 0u);
  desktop.focus(editor, 0);
  EXPECT_EQ(focused_control_of(desktop, editor), 0u);
  EXPECT_EQ(focused_control_of(desktop, 0), 0u);
}

}  // namespace
}  // namespace qm::test
