// A blocking call for tests of threads that must be woken.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qm::test {

// A blocking call that returns once woken, also when woken before it was made.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace qm::test
