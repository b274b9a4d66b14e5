#include "talk_sources/page_event_queue.h"

namespace qm {

void PageEventQueue::attach(Shell& app) {
  std::lock_guard lock(queue_mutex_);
  if (app_ == nullptr) app_ = &app;
}

void PageEventQueue::detach() {
  {
    std::lock_guard lock(queue_mutex_);
    app_ = nullptr;
    queue_.clear();
  }
  if (emit_mutex_.try_lock_for(std::chrono::seconds(1))) emit_mutex_.unlock();
}

bool PageEventQueue::attached() {
  std::lock_guard lock(queue_mutex_);
  return app_ != nullptr;
}

bool PageEventQueue::change(std::atomic<bool>& flag, bool down, bool missed_release) {
  {
    std::lock_guard lock(queue_mutex_);
    if (flag.exchange(down) == down) return false;
    if (app_ == nullptr) return true;
    if (missed_release) queue_.push_back({"copilot-key-missed-release", nullptr});
    queue_.push_back({"copilot-key", down ? "pressed" : "released"});
  }
  wake_.notify_all();
  return true;
}

void PageEventQueue::drain() {
  std::lock_guard emitting(emit_mutex_);
  std::deque<Event> events;
  Shell* app = nullptr;
  {
    std::lock_guard lock(queue_mutex_);
    events.swap(queue_);
    app = app_;
  }
  if (app == nullptr) return;
  for (const auto& event : events) app->emit(event.name, event.payload);
}

void PageEventQueue::run(StopSignal& stop) {
  // The wake takes the queue lock after the stop flag is set: a waiter that found the flag clear
  // under the lock is already waiting when it is notified.
  stop.on_stop([this] {
    std::lock_guard lock(queue_mutex_);
    wake_.notify_all();
  });
  for (;;) {
    {
      std::unique_lock lock(queue_mutex_);
      wake_.wait(lock, [this, &stop] { return stop.stop_requested() || !queue_.empty(); });
      if (stop.stop_requested()) return;
    }
    drain();
  }
}

}  // namespace qm
