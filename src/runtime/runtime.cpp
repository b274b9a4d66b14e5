#include "runtime/runtime.h"

namespace qm {

Runtime::Runtime(std::size_t workers, std::size_t max_blocking_threads)
    : worker_count_(workers == 0 ? 1 : workers), max_blocking_threads_(max_blocking_threads) {}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto* queue : {&workers_, &blocking_}) {
    for (auto& thread : queue->threads) thread.join();
  }
}

void Runtime::spawn(std::function<void()> task) {
  push(workers_, std::move(task), worker_count_);
}

void Runtime::spawn_blocking(std::function<void()> job) {
  push(blocking_, std::move(job), max_blocking_threads_);
}

void Runtime::push(Queue& queue, std::function<void()> job, std::size_t thread_limit) {
  {
    std::lock_guard lock(mutex_);
    queue.jobs.push_back(std::move(job));
    ++running_;
    if (queue.idle < queue.jobs.size() && queue.threads.size() < thread_limit) {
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
