// Threads of this subsystem: each runs one body that watches a stop token.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace qm {

using ThreadBody = std::function<void(std::stop_token)>;

class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Starts the body on a new thread named `name` (unnamed when empty). False when the thread
  // could not be started.
  virtual bool start(std::string name, ThreadBody body) = 0;
};

// Real threads. Destruction asks every thread to stop and waits for it to end.
class BackgroundThreads final : public ThreadStarter {
 public:
  BackgroundThreads() = default;
  ~BackgroundThreads() override { stop_all(); }
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  bool start(std::string name, ThreadBody body) override;
  // Asks every thread to stop, waits for them, and refuses new threads from then on.
  void stop_all();

 private:
  struct Running {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Running> threads_;
  bool stopped_ = false;
};

}  // namespace qm
