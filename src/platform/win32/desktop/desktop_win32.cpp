/*
 * Answers questions about windows and changes the foreground, the focus and the restored state
 * through direct Win32 calls. Nothing is cached, so each answer holds only for the moment of the
 * call, and a window may be gone by the next one. Failed queries come back as 0, false or an empty
 * string instead of an error. The two focus methods briefly join this thread's input to another
 * thread's and part them again before returning.
 */
#include <dwmapi.h>

#include "platform/win32/desktop/desktop_win32.h"

namespace qm::win32 {
namespace {

constexpr int kClassBuffer = 128;
constexpr int kTitleBuffer = 512;
constexpr LONG kPassiveStyles = 0x08000088;  // WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST
constexpr DWORD kCloakedAttribute = 14;      // DWMWA_CLOAKED

// The Win32 text calls answer 0 on failure, which becomes an empty string here just like a text
// that is really empty.
std::u16string units(const wchar_t* text, int length) {
  if (length <= 0) return {};
  return std::u16string(text, text + length);
}

}  // namespace

WindowHandle Win32Windows::foreground_window() {
  return handle(GetForegroundWindow());
}

ProcessId Win32Windows::window_process_id(WindowHandle window) {
  DWORD process = 0;
  if (window == 0 || GetWindowThreadProcessId(hwnd(window), &process) == 0) return 0;
  return process;
}

std::u16string Win32Windows::class_name(WindowHandle window) {
  wchar_t buffer[kClassBuffer] = {};
  return units(buffer, GetClassNameW(hwnd(window), buffer, kClassBuffer));
}

// Longer titles are cut to 511 units, since the buffer's last place is for the NUL.
std::u16string Win32Windows::title(WindowHandle window) {
  wchar_t buffer[kTitleBuffer] = {};
  return units(buffer, GetWindowTextW(hwnd(window), buffer, kTitleBuffer));
}

bool Win32Windows::is_window(WindowHandle window) {
  return window != 0 && IsWindow(hwnd(window)) != FALSE;
}

bool Win32Windows::is_visible(WindowHandle window) {
  return window != 0 && IsWindowVisible(hwnd(window)) != FALSE;
}

bool Win32Windows::is_minimized(WindowHandle window) {
  return window != 0 && IsIconic(hwnd(window)) != FALSE;
}

bool Win32Windows::is_child(WindowHandle parent, WindowHandle window) {
  return parent != 0 && window != 0 && IsChild(hwnd(parent), hwnd(window)) != FALSE;
}

// The focus belongs to the thread that owns `window`, so the result may be another window of that
// thread, or 0 when none has it.
WindowHandle Win32Windows::thread_focus(WindowHandle window) {
  const DWORD thread = window == 0 ? 0 : GetWindowThreadProcessId(hwnd(window), nullptr);
  if (thread == 0) return 0;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Needs cbSize set above, or the call fails.
  if (GetGUIThreadInfo(thread, &info) == FALSE) return 0;
  return handle(info.hwndFocus);
}

// A cloaked window counts as visible to IsWindowVisible though nothing of it is on screen. A
// failed query counts as not cloaked.
bool Win32Windows::is_cloaked(WindowHandle window) {
  DWORD cloaked = 0;
  const HRESULT result =
      DwmGetWindowAttribute(hwnd(window), kCloakedAttribute, &cloaked, sizeof cloaked);
  return SUCCEEDED(result) && cloaked != 0;
}

// One of the three styles is enough.
bool Win32Windows::has_passive_style(WindowHandle window) {
  return (GetWindowLongW(hwnd(window), GWL_EXSTYLE) & kPassiveStyles) != 0;
}

WindowHandle Win32Windows::top_window() {
  return handle(GetTopWindow(nullptr));
}

WindowHandle Win32Windows::window_below(WindowHandle window) {
  return handle(GetWindow(hwnd(window), GW_HWNDNEXT));
}

std::vector<WindowHandle> Win32Windows::top_level_windows() {
  std::vector<WindowHandle> windows;
  // EnumWindows takes the list of windows first, then calls back for each. Its result is not
  // looked at: a list that could not be taken whole is as far as it went.
  (void)EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        // The lambda captures nothing, so that it converts to a plain callback; the list travels
        // through the LPARAM instead.
        reinterpret_cast<std::vector<WindowHandle>*>(found)->push_back(handle(window));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool Win32Windows::set_foreground(WindowHandle window) {
  return SetForegroundWindow(hwnd(window)) != FALSE;
}

void Win32Windows::force_foreground(WindowHandle window) {
  const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD self = GetCurrentThreadId();
  // Windows limits which threads may take the foreground. Sharing input state with the present
  // foreground thread helps the request through; with no such thread, or when it is this one,
  // there is nothing to attach.
  const bool attached =
      front != 0 && front != self && AttachThreadInput(self, front, TRUE) != FALSE;
  BringWindowToTop(hwnd(window));
  SetForegroundWindow(hwnd(window));
  // Undone only if it was done, as the two threads would otherwise go on sharing focus and key
  // state.
  if (attached) AttachThreadInput(self, front, FALSE);
}

void Win32Windows::restore(WindowHandle window) {
  ShowWindow(hwnd(window), SW_RESTORE);
}

void Win32Windows::focus_control(WindowHandle window, WindowHandle control) {
  const DWORD owner = GetWindowThreadProcessId(hwnd(window), nullptr);
  const DWORD self = GetCurrentThreadId();
  // SetFocus reaches only windows attached to the calling thread's message queue, so another
  // thread's input is joined first.
  if (owner != 0 && owner != self) {
    const bool attached = AttachThreadInput(self, owner, TRUE) != FALSE;
    SetFocus(hwnd(control));
    if (attached) AttachThreadInput(self, owner, FALSE);
  } else {
    SetFocus(hwnd(control));
  }
}

}  // namespace qm::win32
