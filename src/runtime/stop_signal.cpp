/*
 * Keeps a lasting stop flag and the wake actions added before it was set.
 */
#include "runtime/stop_signal.h"

#include <utility>

namespace qm {

void StopSignal::request_stop() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    wakes.swap(wakes_);
  }
  // Run after the lock is let go, so a wake may call stop_requested without deadlock.
  for (const auto& wake : wakes) wake();
}

bool StopSignal::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void StopSignal::on_stop(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      wakes_.push_back(std::move(wake));
      return;
    }
  }
  wake();
}

}  // namespace qm
