// The Win32 desktop: window facts and z-order, the foreground and focus dance, synthetic keys,
// process facts, the named talk events and the Copilot-key hook.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/process_queries.h"
#include "platform/talk_keys.h"
#include "platform/win32/system/unique_handle.h"

namespace qm::win32 {

inline HWND hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}
inline WindowHandle handle(HWND window) {
  return reinterpret_cast<WindowHandle>(window);
}

class Win32Windows final : public WindowQueries, public WindowActions {
 public:
  WindowHandle foreground_window() override;
  ProcessId window_process_id(WindowHandle window) override;
  std::u16string class_name(WindowHandle window) override;
  std::u16string title(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_minimized(WindowHandle window) override;
  bool is_child(WindowHandle parent, WindowHandle window) override;
  WindowHandle thread_focus(WindowHandle window) override;
  bool is_cloaked(WindowHandle window) override;
  bool has_passive_style(WindowHandle window) override;
  WindowHandle top_window() override;
  WindowHandle window_below(WindowHandle window) override;
  std::vector<WindowHandle> top_level_windows() override;

  bool set_foreground(WindowHandle window) override;
  void force_foreground(WindowHandle window) override;
  void restore(WindowHandle window) override;
  void focus_control(WindowHandle window, WindowHandle control) override;
};

// SendInput and GetAsyncKeyState.
class Win32Keyboard final : public Keyboard, public KeyStates {
 public:
  std::size_t send(std::span<const KeyRecord> records) override;
  bool is_down(InputKey key) override;
};

class Win32Processes final : public ProcessQueries {
 public:
  ProcessId current_process_id() override;
  std::optional<std::string> image_path(ProcessId process) override;
  Elevation elevation(ProcessId process) override;
};

// The two auto-reset events "Local\Vessimoran.Quillomead.TalkDown" and "...TalkUp".
class Win32TalkSignals final : public TalkSignalEvents {
 public:
  Win32TalkSignals();

  Status open() override;
  std::optional<TalkSignal> wait() override;
  void interrupt() override;

 private:
  KernelHandle down_;
  KernelHandle up_;
  KernelHandle stop_;  // manual-reset, private
};

// The low-level keyboard hook on the Copilot key (virtual key 0x86) and its message loop.
class Win32CopilotHook final : public CopilotKeyHook {
 public:
  void run(CopilotKeyHandler& handler) override;
  void stop() override;

 private:
  std::atomic<DWORD> thread_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace qm::win32
