// Threads of this subsystem: each runs one body that watches its stop signal.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/stop_signal.h"

namespace qm {

// A body that blocks in a call of its own adds a wake action to the signal (StopSignal::on_stop).
using ThreadBody = std::function<void(StopSignal&)>;

class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Starts the body on a new thread named `name` (unnamed when empty). False when the thread
  // could not be started.
  virtual bool start(std::string name, ThreadBody body) = 0;
};

// Gives the calling thread a name that the system shows (debuggers, thread lists).
using ThreadNamer = void (*)(const std::string& name);

// Real threads, named by `name_thread` (null: left unnamed). Destruction asks every thread to stop
// and waits for it to end.
class BackgroundThreads final : public ThreadStarter {
 public:
  explicit BackgroundThreads(ThreadNamer name_thread = nullptr) : name_thread_(name_thread) {}
  ~BackgroundThreads() override { stop_all(); }
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  bool start(std::string name, ThreadBody body) override;
  // Asks every thread to stop, waits for them, and refuses new threads from then on.
  void stop_all();

 private:
  ThreadNamer name_thread_;
  // One thread; destroying it asks the thread to stop and joins it.
  struct Running {
    Running() = default;
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
  };
  std::mutex mutex_;
  std::list<Running> threads_;
  bool stopped_ = false;
};

}  // namespace qm
