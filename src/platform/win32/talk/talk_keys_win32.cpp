/*
 * Waits for talk signals on named events and catches one key with a low-level keyboard hook.
 * Win32TalkSignals needs open() before wait(), which then blocks until a talk event or the stop
 * event is set. Win32CopilotHook::run pumps messages on the calling thread, with key events going
 * to the handler, until stop() posts WM_QUIT.
 */
#include "common/utf8.h"
#include "platform/win32/desktop/desktop_win32.h"

namespace qm::win32 {
namespace {

constexpr DWORD kCopilotKey = 0x86;
constexpr DWORD kInjected = 0x10;  // LLKHF_INJECTED

std::wstring wide(std::string_view text) {
  const std::u16string units = utf8::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// The one hook of the process reports to this handler.
std::atomic<CopilotKeyHandler*> g_handler{nullptr};

LRESULT CALLBACK copilot_key_hook(int code, WPARAM message, LPARAM data) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  CopilotKeyHandler* handler = g_handler.load();
  // A negative code must be passed on unread, so it is tested before the event is looked at.
  if (code < 0 || event->vkCode != kCopilotKey || handler == nullptr) {
    return CallNextHookEx(nullptr, code, message, data);
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      handler->key_down((event->flags & kInjected) != 0);
      // A nonzero answer swallows the key: it reaches neither later hooks nor the focused window.
      return 1;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      handler->key_up();
      return 1;
    default:
      return CallNextHookEx(nullptr, code, message, data);
  }
}

}  // namespace

// Manual reset: once set, the event stays set, so an interrupt that comes before wait() is not
// lost.
Win32TalkSignals::Win32TalkSignals() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Status Win32TalkSignals::open() {
  down_.reset(CreateEventW(nullptr, FALSE, FALSE, wide(kTalkDownEventName).c_str()));
  if (!down_) return fail("The TalkDown event could not be created.");
  up_.reset(CreateEventW(nullptr, FALSE, FALSE, wide(kTalkUpEventName).c_str()));
  if (!up_) return fail("The TalkUp event could not be created.");
  return {};
}

std::optional<TalkSignal> Win32TalkSignals::wait() {
  if (!down_ || !up_ || !stop_) return std::nullopt;
  const HANDLE events[3] = {down_.get(), up_.get(), stop_.get()};
  switch (WaitForMultipleObjects(3, events, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
      return TalkSignal::Down;
    case WAIT_OBJECT_0 + 1:
      return TalkSignal::Up;
    default:
      return std::nullopt;
  }
}

void Win32TalkSignals::interrupt() {
  if (stop_) SetEvent(stop_.get());
}

void Win32CopilotHook::run(CopilotKeyHandler& handler) {
  MSG message;
  // Peeking creates the queue before the thread's id is published; PostThreadMessageW fails for a
  // thread that has none.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // this thread's queue
  thread_ = GetCurrentThreadId();
  // stop() sets the flag and then reads the id, run() stores the id and then reads the flag, so a
  // stop during start-up is noticed on one side or the other.
  if (stopped_) return;
  g_handler = &handler;
  HMODULE module = GetModuleHandleW(nullptr);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, copilot_key_hook, module, 0);
  if (hook == nullptr) {
    g_handler = nullptr;
    return;
  }
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UnhookWindowsHookEx(hook);
  g_handler = nullptr;
}

void Win32CopilotHook::stop() {
  stopped_ = true;
  if (const DWORD thread = thread_.load(); thread != 0) PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

}  // namespace qm::win32
