// Carries work from any thread to the thread that runs the GLib main loop (the main thread).
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qm {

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

  // Runs `body` on the main thread and waits for its result; at once when called there.
  // nullopt when the queue closed before the body ran.
  template <class T>
  std::optional<T> call(std::function<T()> body);

  // Drops the queued tasks and refuses later ones, which ends every wait in call(). Main thread.
  void close();

 private:
  static gboolean drain(gpointer self);

  const std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  guint source_ = 0;
  bool closed_ = false;
};

template <class T>
std::optional<T> MainThreadQueue::call(std::function<T()> body) {
  if (on_main_thread()) return body();
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  if (!post([promise, body = std::move(body)] { promise->set_value(body()); })) {
    return std::nullopt;
  }
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // dropped by close(): the promise went unfulfilled
  }
}

}  // namespace qm
