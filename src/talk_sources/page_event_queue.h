// The queue of the talk key's page events, sent through the application handle once it is known.
// The sources only queue an event, together with the change that caused it, and return; one thread
// of its own hands the events to the shell in the order of the changes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "common/json.h"
#include "platform/shell.h"
#include "runtime/stop_signal.h"

namespace qm {

class PageEventQueue {
 public:
  // Fills the application slot; a later handle is dropped.
  void attach(Shell& app);
  // Empties the slot: events queued from then on are dropped, and no event is handed to the
  // shell after this returns (an emit in progress is waited for, up to one second).
  void detach();
  bool attached();

  // Sets the talk-key flag to `down`. On a real change, and with the slot filled, queues
  // "copilot-key" ("pressed" or "released"), preceded by "copilot-key-missed-release" when asked.
  // Answers whether the flag changed.
  bool change(std::atomic<bool>& flag, bool down, bool missed_release = false);

  // Hands every queued event to the shell.
  void drain();
  // The emitter thread: drains whenever events arrive, until `stop`.
  void run(StopSignal& stop);

 private:
  struct Event {
    std::string name;
    Json payload;
  };

  std::mutex queue_mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  Shell* app_ = nullptr;
  std::timed_mutex emit_mutex_;
};

}  // namespace qm
