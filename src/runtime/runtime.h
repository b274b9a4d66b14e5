// The async runtime: worker threads for tasks and a pool of threads for blocking work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 4, std::size_t max_blocking_threads = 64);
  ~Runtime();  // finishes every queued job, then joins its threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A task on the workers.
  void spawn(std::function<void()> task);
  // A job on the blocking pool; a new thread is started when none is free (up to the limit).
  void spawn_blocking(std::function<void()> job);
  // Waits until every job queued so far, and every job those jobs queued, has ended.
  void wait_idle();

 private:
  struct Queue {
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
  };
  void push(Queue& queue, std::function<void()> job, std::size_t thread_limit);
  void thread_loop(Queue& queue);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_changed_;
  Queue workers_;
  Queue blocking_;
  std::size_t worker_count_;
  std::size_t max_blocking_threads_;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace qm
