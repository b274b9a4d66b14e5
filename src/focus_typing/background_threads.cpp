/*
 * Runs each body on its own thread and joins it either in a later start, once its done flag is
 * set, or in stop_all. One mutex guards the list and the stopped flag, so no thread can be added
 * after stop_all has emptied the list.
 */
#include "focus_typing/background_threads.h"

#include <atomic>
#include <system_error>

#include "platform/threads.h"

namespace qm {

bool BackgroundThreads::start(std::string name, ThreadBody body) {
  // Declared before the lock and so destroyed after it: the joins happen with the mutex already
  // released.
  std::list<Running> finished;
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  // Threads that have ended are joined here, outside the list, so the list stays short.
  for (auto it = threads_.begin(); it != threads_.end();) {
    // Taken before the splice, which moves the node, and `it` with it, into the other list.
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), threads_, it);
    it = next;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::jthread thread(
        [name = std::move(name), body = std::move(body), done](std::stop_token stop) {
          if (!name.empty()) name_current_thread(name);
          body(stop);
          done->store(true);
        });
    threads_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void BackgroundThreads::stop_all() {
  std::list<Running> threads;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    threads.swap(threads_);
  }
  // All are asked before the first join, so they wind down side by side.
  for (auto& running : threads) running.thread.request_stop();
  threads.clear();  // joins
}

}  // namespace qm
