/*
 * Runs tasks from any thread on the thread that created the queue. A task is stored under the
 * mutex and a message is posted to a hidden window; that thread's message loop then calls the
 * window procedure, which drains the list. Tasks therefore run only while that thread dispatches
 * messages.
 */
#include "platform/win32/shell/main_thread_queue.h"

#include <string>

namespace qm::win32 {
namespace {

constexpr wchar_t kMessageClass[] = L"QuillomeadMessages";
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<MainThreadQueue>> MainThreadQueue::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW message_class{};
  message_class.cbSize = sizeof(message_class);
  message_class.lpfnWndProc = &MainThreadQueue::procedure;
  message_class.hInstance = instance;
  message_class.lpszClassName = kMessageClass;
  // An existing class is accepted, so a later queue in the same process can use it again.
  if (!RegisterClassExW(&message_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("The program's message window class could not be registered (Windows error " +
                std::to_string(GetLastError()) + ").");
  }
  std::unique_ptr<MainThreadQueue> queue(new MainThreadQueue());
  // The queue's address travels as the creation parameter; the procedure stores it in the window
  // at WM_NCCREATE.
  queue->window_ = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   instance, queue.get());
  if (queue->window_ == nullptr) {
    return fail("The program's message window could not be created (Windows error " +
                std::to_string(GetLastError()) + ").");
  }
  return queue;
}

MainThreadQueue::~MainThreadQueue() {
  close();
  if (window_ != nullptr) {
    // With the pointer cleared, messages sent during DestroyWindow go to the default procedure and
    // not to a queue being destroyed.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

bool MainThreadQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_, kRunTasks, 0, 0);
  return true;
}

void MainThreadQueue::run_pending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs without the lock, so it can itself call post or close without a deadlock.
    task();
  }
}

void MainThreadQueue::close() {
  // Declared before the lock and so destroyed after it: the dropped tasks' destructors run with
  // the mutex already released.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
  // Destroying the tasks wakes every caller waiting for one of them.
}

LRESULT CALLBACK MainThreadQueue::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* queue = reinterpret_cast<MainThreadQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (queue != nullptr) {
    if (message == kRunTasks) {
      queue->run_pending();
      return 0;
    }
    if ((message == WM_HOTKEY || message == WM_TIMER) && queue->handler_) {
      queue->handler_(message, wparam);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace qm::win32
