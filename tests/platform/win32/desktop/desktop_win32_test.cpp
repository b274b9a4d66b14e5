// The Win32 desktop against a window of another process (run under Wine on Linux).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/utf8.h"
#include "focus_typing/focus_context.h"
#include "focus_typing/typing.h"
#include "platform/system_desktop.h"
#include "platform/win32/desktop/desktop_win32.h"
#include "support/eventually.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one to one.
std::wstring wide(const std::string& text) {
  const std::u16string units = utf8::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// The helper program, with its standard output read through a pipe.
class Helper {
 public:
  // Any failure leaves started_ false, and the destructor then closes only what was opened. The
  // arguments go into the command line as they are, so the caller quotes those with spaces.
  explicit Helper(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&read_, &write, &inherit, 0)) return;
    // CreatePipe made both ends inheritable, but the child should get only the writing one.
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    // The program path is quoted because it may contain spaces. CreateProcessW may write into the
    // command line, so it needs a string of its own.
    std::wstring command = L"\"" + wide(QM_EDIT_WINDOW) + L"\" " + wide(arguments);
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != FALSE;
    // The child has its own copy now. If this one stayed open, the pipe would not report its end
    // when the child exits.
    CloseHandle(write);
  }
  ~Helper() {
    if (started_) {
      // The edit window's program is not asked to close, so it is ended here; for a helper that
      // has already finished the call merely fails.
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, 5000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (read_ != nullptr) CloseHandle(read_);
  }
  bool started() const { return started_; }
  DWORD pid() const { return process_.dwProcessId; }
  // Waits for the program to end; its exit code.
  DWORD finish() {
    // If the program still runs after ten seconds, the code read below is STILL_ACTIVE (259), so a
    // comparison with 0 fails.
    WaitForSingleObject(process_.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // Returns what it has when the time runs out or the pipe ends, so a partial or empty line is
  // possible and the caller must check the content.
  std::string read_line(std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      DWORD waiting = 0;
      // A plain read on this pipe would block without a limit, so the loop reads only when bytes
      // are waiting. The peek fails once the writing end is closed and the pipe is empty.
      if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &waiting, nullptr)) break;
      if (waiting == 0) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      char c = 0;
      DWORD got = 0;
      // One byte at a time, so nothing after the line feed is taken away from the next call.
      if (!ReadFile(read_, &c, 1, &got, nullptr) || got == 0) break;
      if (c == '\n') return line;
      if (c != '\r') line += c;
    }
    return line;
  }

 private:
  HANDLE read_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// A window of the helper process with an edit control inside. Both handles stay 0 unless the
// helper reports them, so tests check window first.
struct EditWindow {
  explicit EditWindow(const std::string& title) : helper("window \"" + title + "\"") {
    const std::string ready = helper.read_line(20s);
    unsigned long long window_value = 0, edit_value = 0;
    // The helper prints both handles as decimal numbers, as in "ready 65812 65814"; anything else,
    // including a timeout, leaves them at 0.
    if (std::sscanf(ready.c_str(), "ready %llu %llu", &window_value, &edit_value) == 2) {
      window = static_cast<WindowHandle>(window_value);
      edit = static_cast<WindowHandle>(edit_value);
    }
  }
  std::string text() const {
    // The size given to WM_GETTEXT counts the closing NUL, so at most 511 units come back. The
    // system copies this message's text between processes, so a local buffer works.
    wchar_t buffer[512] = {};
    const auto length =
        SendMessageW(win32::hwnd(edit), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return utf8::from_utf16(std::u16string(buffer, buffer + length));
  }

  Helper helper;
  WindowHandle window = 0;
  WindowHandle edit = 0;
};

class Win32Desktop : public ::testing::Test {
 protected:
  // The order matters: services comes from desktop, and context is built from state and services,
  // so each must exist before the next and outlive it.
  std::unique_ptr<SystemDesktop> desktop = open_system_desktop();
  DesktopServices services = desktop->services();
  FocusState state{system_clock()};
  FocusContext context{state,          *services.windows,   *services.actions, *services.keyboard,
                       *services.keys, *services.processes, system_clock()};
};

TEST_F(Win32Desktop, FactsOfAnotherProcesssWindow) {
  EditWindow editor("Grüße — Fenster");
  ASSERT_NE(editor.window, 0u);
  WindowQueries& windows = *services.windows;
  EXPECT_TRUE(windows.is_window(editor.window));
  EXPECT_TRUE(windows.is_visible(editor.window));
  EXPECT_TRUE(windows.is_child(editor.window, editor.edit));
  // The relation has a direction: the parent is not a child of its own child.
  EXPECT_FALSE(windows.is_child(editor.edit, editor.window));
  EXPECT_EQ(utf8::from_utf16(windows.title(editor.window)), "Grüße — Fenster");
  EXPECT_EQ(utf8::from_utf16(windows.class_name(editor.window)), "QuillomeadTestEditor");
  EXPECT_EQ(windows.window_process_id(editor.window), editor.helper.pid());
  const auto path = services.processes->image_path(editor.helper.pid());
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find("edit_window"), std::string::npos);
  // The token of a process of this user can be read (Wine runs every process elevated).
  EXPECT_NE(services.processes->elevation(services.processes->current_process_id()),
            Elevation::Undetermined);
  EXPECT_NE(services.processes->elevation(editor.helper.pid()), Elevation::Undetermined);
  // Id 0 is the system's idle process, which cannot be opened, so the answer must be Undetermined
  // rather than a guess.
  EXPECT_EQ(services.processes->elevation(0), Elevation::Undetermined);
}

// The top-level windows come as one list, front first, each window once: the list of EnumWindows.
TEST_F(Win32Desktop, ListsTheTopLevelWindowsAtOnceFrontFirst) {
  EditWindow first("First");
  EditWindow second("Second");
  ASSERT_NE(first.window, 0u);
  ASSERT_NE(second.window, 0u);
  WindowQueries& windows = *services.windows;
  const auto listed = windows.top_level_windows();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), first.window), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), second.window), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), first.edit), 0);  // not a top-level window
  // The same order is built a second way, one step down at a time from the top window, and must
  // match the list exactly.
  std::vector<WindowHandle> walked;
  for (WindowHandle window = windows.top_window(); window != 0;
       window = windows.window_below(window)) {
    walked.push_back(window);
  }
  EXPECT_EQ(listed, walked);  // nothing moved meanwhile
}

TEST_F(Win32Desktop, TypesUnicodeIntoAnEditControlOfAnotherProcess) {
  EditWindow editor("Editor");
  ASSERT_NE(editor.window, 0u);
  services.actions->set_foreground(editor.window);
  // The switch to another process's window takes effect with a delay, and typed keys go to the
  // window in front, so the test waits for it.
  ASSERT_TRUE(eventually([&] { return services.windows->foreground_window() == editor.window; }));
  state.capture_generation = 1;
  // The target is set by hand, since no capture runs in this test.
  state.typing_target_window = editor.window;
  state.typing_target_control = editor.edit;
  Typist typist(context);
  // The first two characters take one UTF-16 unit each, while the microphone takes two, which must
  // arrive as a pair.
  const std::string text = "é中🎤 done";
  const auto typed = typist.type_text_into_target(text, false);
  ASSERT_TRUE(typed.ok()) << typed.error().message;
  // The keys are handled by the other process in its own time, so the text is read again until it
  // matches.
  EXPECT_TRUE(eventually([&] { return editor.text() == text; })) << editor.text();
}

TEST_F(Win32Desktop, TalkEventsSetByAnotherProcess) {
  win32::Win32TalkSignals signals;
  // The signals are opened before the helper starts, so that it finds them when it sets one.
  ASSERT_TRUE(signals.open().ok());
  Helper down("signal down");
  ASSERT_TRUE(down.started());
  // The exit code tells a helper that failed to signal apart from a signal that was not received;
  // without it the wait below could hang.
  EXPECT_EQ(down.finish(), 0u);
  EXPECT_EQ(signals.wait(), TalkSignal::Down);
  Helper up("signal up");
  EXPECT_EQ(up.finish(), 0u);
  EXPECT_EQ(signals.wait(), TalkSignal::Up);
  // The interrupt comes before the wait, so it must be remembered; wait() then returns no signal
  // instead of blocking.
  signals.interrupt();
  EXPECT_EQ(signals.wait(), std::nullopt);
}

// The hook calls this on its own thread while the test reads the counts, hence the atomics.
class RecordingHandler final : public CopilotKeyHandler {
 public:
  void key_down(bool injected) override {
    ++downs;
    if (injected) ++injected_downs;
  }
  void key_up() override { ++ups; }
  std::atomic<int> downs{0};
  std::atomic<int> injected_downs{0};
  std::atomic<int> ups{0};
};

TEST_F(Win32Desktop, TheHookReportsTheCopilotKeyAndStops) {
  win32::Win32CopilotHook hook;
  RecordingHandler handler;
  std::thread thread([&] { hook.run(handler); });
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 0x86;
  }
  // Both entries carry the same key; only the second is its release, so each SendInput call is one
  // complete press.
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // The hook is installed on its own thread: press until it has seen a press.
  EXPECT_TRUE(eventually([&] {
    // Presses sent before the hook is in place are lost, so each try sends another pair and
    // several may be counted.
    SendInput(2, inputs, sizeof(INPUT));
    return handler.downs > 0 && handler.ups > 0;
  }));
  // Windows marks input from SendInput as injected, so the two counts must be equal, however many
  // tries it took.
  EXPECT_EQ(handler.injected_downs.load(), handler.downs.load());
  // run() returns only after stop(), so the order matters: join() first would wait for good.
  hook.stop();
  thread.join();
}

TEST_F(Win32Desktop, AHookStoppedBeforeItRunsReturnsAtOnce) {
  win32::Win32CopilotHook hook;
  RecordingHandler handler;
  // The stop has to be remembered by the hook; otherwise run() would wait on this thread with
  // nobody left to end it.
  hook.stop();
  hook.run(handler);
  EXPECT_EQ(handler.downs.load(), 0);
}

}  // namespace
}  // namespace qm::test
