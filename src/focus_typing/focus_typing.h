// The talk key, focus tracking and typing: the subsystem as the rest of the program reaches it.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "focus_typing/capture.h"
#include "focus_typing/focus_context.h"
#include "focus_typing/focus_watcher.h"
#include "focus_typing/talk_events.h"
#include "focus_typing/talk_key.h"
#include "focus_typing/talk_state_file.h"
#include "focus_typing/typing.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "platform/keyboard.h"
#include "platform/no_desktop.h"
#include "platform/process_queries.h"
#include "platform/shell.h"
#include "platform/system_desktop.h"
#include "platform/talk_keys.h"
#include "runtime/background_threads.h"

namespace qm {

class FocusTyping {
 public:
  // `threads` null: real threads owned by the subsystem.
  FocusTyping(DesktopServices desktop, const Env& env, Clock& clock, PressLogAppend press_log,
              ThreadStarter* threads = nullptr, ThreadNamer name_thread = nullptr);
  ~FocusTyping();
  FocusTyping(const FocusTyping&) = delete;
  FocusTyping& operator=(const FocusTyping&) = delete;

  // Setup steps.
  void start_foreground_tracker();
  void publish_not_talking();
  void start_talk_signals(Shell& app);
  // Exit: no more events to the shell; background threads asked to stop.
  void stop();

  // Commands.
  Result<TypingTargetInfo> capture_typing_target();
  Status return_to_typing_target();
  Status type_into_typing_target(std::string_view text, bool press_enter);
  Status send_copy_hotkey();
  void set_talk_state(bool talking);
  void mark_talk_released();

  // For the chat-app automation.
  WindowHandle typing_target_window() { return state_.typing_target_window.load(); }
  bool is_claude_store_app(WindowHandle window);

  FocusState& state() { return state_; }
  TalkKey& talk_key() { return talk_key_; }
  PageEventQueue& page_events() { return page_events_; }
  TalkStateFile& talk_state_file() { return talk_state_file_; }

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
  TalkStateFile talk_state_file_;
  PageEventQueue page_events_;
  TalkKey talk_key_;
  std::atomic<bool> tracker_started_{false};
  std::atomic<bool> talk_signals_started_{false};
};

}  // namespace qm
