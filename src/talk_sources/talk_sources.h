// The talk sources: the talk key (the Copilot key's hook and the named TalkDown/TalkUp events),
// the queue of their page events and "talk-state.json", as the rest of the program reaches them.
#pragma once

#include <atomic>
#include <memory>

#include "focus_typing/focus_context.h"
#include "platform/env.h"
#include "platform/shell.h"
#include "platform/talk_keys.h"
#include "runtime/background_threads.h"
#include "talk_sources/page_event_queue.h"
#include "talk_sources/talk_key.h"
#include "talk_sources/talk_state_file.h"

namespace qm {

class TalkSources {
 public:
  // The talk key works on the keyboard, key states and focus state of `context`; `signals` and
  // `hook` left null are not watched. `threads` null: real threads owned by the subsystem.
  TalkSources(FocusContext& context, TalkSignalEvents* signals, CopilotKeyHook* hook,
              const Env& env, ThreadStarter* threads = nullptr, ThreadNamer name_thread = nullptr);
  ~TalkSources();
  TalkSources(const TalkSources&) = delete;
  TalkSources& operator=(const TalkSources&) = delete;

  // Setup steps.
  void publish_not_talking();
  void start_talk_signals(Shell& app);
  // Exit: no more events to the shell; background threads asked to stop.
  void stop();

  // Commands.
  void set_talk_state(bool talking);

  TalkKey& talk_key() { return talk_key_; }
  PageEventQueue& page_events() { return page_events_; }
  TalkStateFile& talk_state_file() { return talk_state_file_; }

 private:
  std::unique_ptr<BackgroundThreads> owned_threads_;
  ThreadStarter& threads_;
  TalkSignalEvents* signals_;
  CopilotKeyHook* hook_;
  TalkStateFile talk_state_file_;
  PageEventQueue page_events_;
  TalkKey talk_key_;
  std::atomic<bool> talk_signals_started_{false};
};

}  // namespace qm
