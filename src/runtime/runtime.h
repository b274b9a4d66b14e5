// The async runtime: worker threads for tasks and pools of threads for blocking work.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

// Where a blocking job runs. Each lane has threads of its own, so that the jobs of one lane, all
// waiting on the same outside program, never hold a thread that the jobs of another lane need.
enum class BlockingLane {
  Shared,  // every blocking job that has no lane of its own
  Speech,  // the local voice's syntheses, which wait on the Piper engine as long as it takes
};

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 4, std::size_t max_blocking_threads = 64,
                   std::size_t max_speech_threads = 16);
  ~Runtime();  // finishes every queued job, then joins its threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A task on the workers.
  void spawn(std::function<void()> task);
  // A job on a blocking lane; a new thread of that lane is started when none of its threads is
  // free (up to the lane's limit), else the job waits for one of them.
  void spawn_blocking(std::function<void()> job, BlockingLane lane = BlockingLane::Shared);
  // Waits until every job queued so far, and every job those jobs queued, has ended.
  void wait_idle();

 private:
  struct Queue {
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    std::size_t thread_limit = 1;
  };
  void push(Queue& queue, std::function<void()> job);
  void thread_loop(Queue& queue);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_changed_;
  Queue workers_;
  std::array<Queue, 2> lanes_;  // by BlockingLane
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace qm
