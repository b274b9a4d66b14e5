// The keeper's window facts and placements over Win32, and its thread: two WinEvent hooks and a
// 250 ms thread timer on one message loop.
#include <windows.h>

#include <memory>

#include "platform/threads.h"
#include "platform/topmost_window.h"

namespace qm {
namespace {

// No move, no resize, no activation, owned windows stay where they are, and the request is
// posted to the window's own thread instead of waiting for it.
constexpr UINT kPlacementFlags =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS;
static_assert(kPlacementFlags == 0x4213);

constexpr UINT kTickMillis = 250;

HWND hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

class Win32TopmostWindows final : public TopmostWindows {
 public:
  bool is_window(WindowHandle window) override { return IsWindow(hwnd(window)) != FALSE; }
  bool is_visible(WindowHandle window) override { return IsWindowVisible(hwnd(window)) != FALSE; }
  bool is_minimized(WindowHandle window) override { return IsIconic(hwnd(window)) != FALSE; }
  bool has_topmost_style(WindowHandle window) override {
    return (GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  WindowHandle window_above(WindowHandle window) override {
    return reinterpret_cast<WindowHandle>(GetWindow(hwnd(window), GW_HWNDPREV));
  }
  std::uint32_t window_process_id(WindowHandle window) override {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd(window), &process);
    return process;
  }
  std::uint32_t current_process_id() override { return GetCurrentProcessId(); }
  bool place_topmost(WindowHandle window) override {
    return SetWindowPos(hwnd(window), HWND_TOPMOST, 0, 0, 0, 0, kPlacementFlags) != FALSE;
  }
  bool place_not_topmost(WindowHandle window) override {
    return SetWindowPos(hwnd(window), HWND_NOTOPMOST, 0, 0, 0, 0, kPlacementFlags) != FALSE;
  }
  void show_no_activate(WindowHandle window) override {
    ShowWindow(hwnd(window), SW_SHOWNOACTIVATE);
  }
};

// The out-of-context WinEvent callbacks run on the thread that installed the hooks, which is the
// keeper's thread; this is how the callback finds the keeper.
thread_local const std::function<void()>* t_on_window_event = nullptr;

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  if (t_on_window_event != nullptr) (*t_on_window_event)();
}

void keeper_loop(const TopmostThreadCallbacks& callbacks) {
  name_current_thread("quillomead-topmost");
  if (callbacks.on_start) callbacks.on_start();
  t_on_window_event = &callbacks.on_window_event;
  constexpr DWORD kFlags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
  // Without the hooks the beat still runs; without the timer only the window events re-assert.
  SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_win_event, 0, 0,
                  kFlags);
  SetWinEventHook(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND, nullptr, on_win_event, 0, 0,
                  kFlags);
  SetTimer(nullptr, 0, kTickMillis, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      if (callbacks.on_tick) callbacks.on_tick();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

DWORD WINAPI keeper_thread(LPVOID arg) {
  const std::unique_ptr<TopmostThreadCallbacks> callbacks(
      static_cast<TopmostThreadCallbacks*>(arg));
  keeper_loop(*callbacks);
  return 0;
}

}  // namespace

TopmostWindows& system_topmost_windows() {
  static Win32TopmostWindows windows;  // holds no state: safe to use while the process ends
  return windows;
}

bool start_topmost_thread(TopmostThreadCallbacks callbacks) {
  auto owned = std::make_unique<TopmostThreadCallbacks>(std::move(callbacks));
  HANDLE thread = CreateThread(nullptr, 0, keeper_thread, owned.get(), 0, nullptr);
  if (thread == nullptr) return false;
  owned.release();      // the thread owns it now
  CloseHandle(thread);  // detached: it runs until the process ends
  return true;
}

}  // namespace qm
