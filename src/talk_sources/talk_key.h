// The talk key: the Copilot key (through the hook) and the named TalkDown/TalkUp events, which
// press and release talk for the page. "pressed" and "released" alternate across all sources.
#pragma once

#include <atomic>
#include <chrono>

#include "common/clock.h"
#include "platform/keyboard.h"
#include "platform/talk_keys.h"
#include "runtime/background_threads.h"
#include "talk_sources/page_event_queue.h"

namespace qm {

inline constexpr std::chrono::milliseconds kReleaseWatchPoll{100};
inline constexpr std::chrono::milliseconds kInferredReleaseDelay{300};

class TalkKey final : public CopilotKeyHandler {
 public:
  TalkKey(Keyboard& keyboard, KeyStates& keys, Clock& clock, ThreadStarter& threads,
          PageEventQueue& events)
      : keyboard_(keyboard), keys_(keys), clock_(clock), threads_(threads), events_(events) {}

  // A named event was set.
  void on_signal(TalkSignal signal);

  // From the hook: a key-down or key-up of the Copilot key. Both return at once.
  void key_down(bool injected) override;
  void key_up() override;

  // The release watcher: infers a lost key-up from Win and Shift being up for 300 ms.
  void release_watch(const StopSignal& stop);

  std::atomic<bool> copilot_key_down{false};
  std::atomic<bool> copilot_release_watch_running{false};

 private:
  bool modifier_held();

  Keyboard& keyboard_;
  KeyStates& keys_;
  Clock& clock_;
  ThreadStarter& threads_;
  PageEventQueue& events_;
};

}  // namespace qm
