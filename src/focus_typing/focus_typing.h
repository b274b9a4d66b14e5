// Focus tracking and typing: the subsystem as the rest of the program reaches it.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "focus_typing/capture.h"
#include "focus_typing/focus_context.h"
#include "focus_typing/focus_watcher.h"
#include "focus_typing/typing.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/no_desktop.h"
#include "platform/process_queries.h"
#include "platform/system_desktop.h"
#include "runtime/background_threads.h"

namespace qm {

class FocusTyping {
 public:
  // `threads` null: real threads owned by the subsystem.
  FocusTyping(DesktopServices desktop, Clock& clock, PressLogAppend press_log,
              ThreadStarter* threads = nullptr, ThreadNamer name_thread = nullptr);
  ~FocusTyping();
  FocusTyping(const FocusTyping&) = delete;
  FocusTyping& operator=(const FocusTyping&) = delete;

  // Setup steps.
  void start_foreground_tracker();

  // Commands.
  Result<TypingTargetInfo> capture_typing_target();
  Status return_to_typing_target();
  Status type_into_typing_target(std::string_view text, bool press_enter);
  Status send_copy_hotkey();
  void mark_talk_released();

  // For the chat-app automation.
  WindowHandle typing_target_window() { return state_.typing_target_window.load(); }
  bool is_claude_store_app(WindowHandle window);

  FocusState& state() { return state_; }
  // What the talk sources work on beside the focus state: the keyboard, the key states, the
  // processes (left out: those of a desktop with no windows) and the clock.
  FocusContext& context() { return context_; }

 private:
  void start_watcher(const FocusWatcher::Target& target);

  NoDesktop no_desktop_;
  std::unique_ptr<BackgroundThreads> owned_threads_;
  ThreadStarter& threads_;
  DesktopServices desktop_;
  Clock& clock_;
  PressLogAppend press_log_;
  FocusState state_;
  FocusContext context_;
  Typist typist_;
  std::atomic<bool> tracker_started_{false};
};

}  // namespace qm
