/*
 * Runs queued jobs on three pools, the workers and two lanes, which share one mutex and one wake
 * condition. push queues a job and may start a thread; thread_loop takes jobs in order and runs
 * them with the lock let go. running_ counts jobs queued or being run, and wait_idle waits for it
 * to reach zero.
 */
#include "runtime/runtime.h"

namespace qm {

Runtime::Runtime(std::size_t workers, std::size_t max_blocking_threads,
                 std::size_t max_speech_threads) {
  workers_.thread_limit = workers == 0 ? 1 : workers;
  lanes_[static_cast<std::size_t>(BlockingLane::Shared)].thread_limit = max_blocking_threads;
  lanes_[static_cast<std::size_t>(BlockingLane::Speech)].thread_limit = max_speech_threads;
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto* queue : {&workers_, &lanes_[0], &lanes_[1]}) {
    for (auto& thread : queue->threads) thread.join();
  }
}

void Runtime::spawn(std::function<void()> task) {
  push(workers_, std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> job, BlockingLane lane) {
  push(lanes_.at(static_cast<std::size_t>(lane)), std::move(job));
}

void Runtime::push(Queue& queue, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    queue.jobs.push_back(std::move(job));
    ++running_;
    // A woken thread counts as idle until it takes its job, so idle is compared with the queue's
    // length: one idle thread and two jobs start another.
    if (queue.idle < queue.jobs.size() && queue.threads.size() < queue.thread_limit) {
      queue.threads.emplace_back([this, &queue] { thread_loop(queue); });
    }
  }
  wake_.notify_all();
}

void Runtime::thread_loop(Queue& queue) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++queue.idle;
    wake_.wait(lock, [&] { return stopping_ || !queue.jobs.empty(); });
    --queue.idle;
    if (queue.jobs.empty()) return;  // stopping, nothing left
    auto job = std::move(queue.jobs.front());
    queue.jobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job answers its own failures; one that still throws must not take the thread down.
    }
    // Destroys the captures before running_ drops, so wait_idle returns after they are gone, and
    // without the lock, so a destructor may queue work.
    job = nullptr;
    lock.lock();
    --running_;
    idle_changed_.notify_all();
  }
}

void Runtime::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_changed_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace qm
