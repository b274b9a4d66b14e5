// The stop request of one background thread, made of a mutex and a flag alone. Waking a thread
// that blocks in a system call is left to wake actions, which the blocking code adds for itself.
// (std::stop_callback and the stop-token waits are not used: their wake-up rests on the
// library's atomic wait, which can lose a wake-up with some toolchains and leave a join waiting
// for ever.)
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace qm {

class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Sets the flag, then runs every wake action added so far, once, on the calling thread.
  void request_stop();
  bool stop_requested() const;
  // Adds an action that wakes the thread from a blocking call when stop is requested; runs it at
  // once, on the calling thread, when stop was requested already. The action may run after the
  // thread has ended, so it may only reach what outlives the thread.
  void on_stop(std::function<void()> wake);

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::vector<std::function<void()>> wakes_;
};

}  // namespace qm
