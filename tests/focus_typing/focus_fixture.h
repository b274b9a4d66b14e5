// A desktop with the talk bar of this program and an editor of another program, and the focus
// state they share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "focus_typing/focus_context.h"
#include "support/fake_clock.h"
#include "support/fake_desktop.h"

namespace qm::test {

using namespace std::chrono_literals;

inline constexpr ProcessId kSelf = 100;
inline constexpr ProcessId kEditorProcess = 200;
inline constexpr ProcessId kOtherProcess = 300;

class FocusFixture : public ::testing::Test {
 protected:
  FocusFixture() {
    bar = desktop.add_window(kSelf, u"Quillomead", u"QuillomeadBar");
    other = desktop.add_window(kOtherProcess, u"Other", u"OtherClass");
    editor = desktop.add_window(kEditorProcess, u"Editor", u"EditorClass");
    box = desktop.add_child(editor);
    desktop.focus(editor, box);
    desktop.activate(editor);
    desktop.set_process(kEditorProcess, {"C:\\Apps\\editor.exe"});
    desktop.set_process(kOtherProcess, {"C:\\Apps\\other.exe"});
  }

  // Milliseconds of virtual time since `from`.
  long long ms_since(Clock::Monotonic from) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - from).count();
  }

  FakeClock clock;
  FakeDesktop desktop{clock, kSelf};
  FocusState state{clock};
  FocusContext context{state, desktop, desktop, desktop, desktop, desktop, clock};
  WindowHandle bar = 0;
  WindowHandle other = 0;
  WindowHandle editor = 0;
  WindowHandle box = 0;
};

}  // namespace qm::test
