// Carries work from any thread to the thread that runs the GLib main loop (the main thread).
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::gtk {

class MainThreadQueue {
 public:
  // The calling thread becomes the main thread; tasks run from the default main context.
  MainThreadQueue();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Runs `task` on the main thread in posting order. False, with the task dropped, once closed.
  bool post(std::function<void()> task);

  // Drops the queued tasks and refuses later ones; a caller waiting for one of them is told it
  // failed. Main thread.
  void close();

 private:
  static gboolean drain(gpointer self);

  const std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  guint source_ = 0;
  bool closed_ = false;
};

}  // namespace qm::gtk
