#include "runtime/background_threads.h"

#include <system_error>

namespace qm {

BackgroundThreads::Running::~Running() {
  stop->request_stop();
  if (thread.joinable()) thread.join();
}

bool BackgroundThreads::start(std::string name, ThreadBody body) {
  std::list<Running> finished;  // joined when this returns, after the lock is let go
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  // Threads that have ended are joined here, outside the list, so the list stays short.
  for (auto it = threads_.begin(); it != threads_.end();) {
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), threads_, it);
    it = next;
  }
  Running& running = threads_.emplace_back();
  try {
    running.thread =
        std::thread([name = std::move(name), body = std::move(body), stop = running.stop,
                     done = running.done, name_thread = name_thread_] {
          if (!name.empty() && name_thread != nullptr) name_thread(name);
          body(*stop);
          done->store(true);
        });
  } catch (const std::system_error&) {
    threads_.pop_back();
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
  // Every thread is asked first, so that they end together, then each is joined.
  for (auto& running : threads) running.stop->request_stop();
  threads.clear();
}

}  // namespace qm
