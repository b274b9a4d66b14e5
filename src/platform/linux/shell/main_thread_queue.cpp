#include "platform/linux/shell/main_thread_queue.h"

#include <utility>

namespace qm::gtk {

MainThreadQueue::MainThreadQueue() : main_thread_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() {
  close();
}

bool MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (source_ == 0)
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadQueue::drain, this, nullptr);
  return true;
}

gboolean MainThreadQueue::drain(gpointer self) {
  auto& queue = *static_cast<MainThreadQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex_);
    batch.swap(queue.tasks_);
    queue.source_ = 0;
  }
  // Tasks posted while this batch runs start a new batch of their own.
  for (auto& task : batch) task();
  return G_SOURCE_REMOVE;
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (source_ != 0) g_source_remove(std::exchange(source_, 0));
    dropped.swap(tasks_);
  }
  // Destroying the tasks outside the lock wakes every caller waiting for one of them.
}

}  // namespace qm::gtk
