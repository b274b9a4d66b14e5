// The keeper's window facts and placements over Win32, and its events: two WinEvent hooks and a
// 250 ms thread timer on the message loop of the thread that runs them.
#include <windows.h>

#include <memory>
#include <mutex>

#include "platform/topmost_window.h"
#include "platform/win32/system/unique_handle.h"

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
  // A minimised window keeps WS_VISIBLE: it is mapped.
  bool is_mapped(WindowHandle window) override { return IsWindowVisible(hwnd(window)) != FALSE; }
  bool has_topmost_style(WindowHandle window) override {
    return (GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  WindowHandle window_above(WindowHandle window) override {
    return reinterpret_cast<WindowHandle>(GetWindow(hwnd(window), GW_HWNDPREV));
  }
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
// thread in run(); this is how the callback finds the handler.
thread_local TopmostEventHandler* t_handler = nullptr;

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  if (t_handler != nullptr) t_handler->on_window_event();
}

struct WinEventHookTraits {
  using Value = HWINEVENTHOOK;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept { return value != nullptr; }
  static bool close(Value value) noexcept { return UnhookWinEvent(value) != FALSE; }
};

// A WinEvent hook, removed with the object.
class WinEventHook {
 public:
  explicit WinEventHook(DWORD event)
      : hook_(SetWinEventHook(event, event, nullptr, on_win_event, 0, 0,
                              WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS)) {}

 private:
  win32::UniqueHandle<WinEventHookTraits> hook_;
};

// A timer of the calling thread, killed with the object.
class ThreadTimer {
 public:
  explicit ThreadTimer(UINT millis) : id_(SetTimer(nullptr, 0, millis, nullptr)) {}
  ~ThreadTimer() {
    if (id_ != 0) KillTimer(nullptr, id_);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

 private:
  UINT_PTR id_;
};

// stop() posts WM_QUIT to the thread in run(), once its message queue exists; a stop() that
// comes first leaves run() nothing to do.
class Win32TopmostEvents final : public TopmostEvents {
 public:
  void run(TopmostEventHandler& handler) override {
    MSG message;
    // The thread's message queue, made now so that the stop's WM_QUIT finds it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      thread_ = GetCurrentThreadId();
    }
    t_handler = &handler;
    {
      // Without the hooks the beat still runs; without the timer only the window events
      // re-assert.
      const WinEventHook foreground(EVENT_SYSTEM_FOREGROUND);
      const WinEventHook restored(EVENT_SYSTEM_MINIMIZEEND);
      const ThreadTimer beat(kTickMillis);
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
          handler.on_tick();
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    t_handler = nullptr;
    std::lock_guard lock(mutex_);
    thread_ = 0;
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (thread_ != 0) PostThreadMessageW(thread_, WM_QUIT, 0, 0);
  }

 private:
  std::mutex mutex_;
  DWORD thread_ = 0;  // the thread in run(), 0 outside it
  bool stopped_ = false;
};

}  // namespace

TopmostWindows& system_topmost_windows() {
  static Win32TopmostWindows windows;  // holds no state: safe to use while the process ends
  return windows;
}

std::unique_ptr<TopmostEvents> system_topmost_events() {
  return std::make_unique<Win32TopmostEvents>();
}

}  // namespace qm
