// Carries work from any thread to the thread of the shell's windows (the main thread), through a
// message-only window that also receives the shell's hotkey messages.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/result.h"

namespace qm::win32 {

class MainThreadQueue {
 public:
  // Messages of the queue's window other than its own (hotkeys, their timer).
  using MessageHandler = std::function<void(UINT message, WPARAM wparam)>;

  // The calling thread becomes the main thread.
  static Result<std::unique_ptr<MainThreadQueue>> create();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  HWND window() const { return window_; }
  bool on_main_thread() const { return GetCurrentThreadId() == thread_; }

  // Runs `task` on the main thread in posting order. False, with the task dropped, once closed.
  bool post(std::function<void()> task);
  // Drops what is still queued (a caller waiting for one of those tasks is told it failed) and
  // refuses later tasks.
  void close();
  // Main thread.
  void set_message_handler(MessageHandler handler) { handler_ = std::move(handler); }

 private:
  MainThreadQueue() : thread_(GetCurrentThreadId()) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void run_pending();

  const DWORD thread_;
  HWND window_ = nullptr;
  MessageHandler handler_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

}  // namespace qm::win32
