/*
 * Checks that tasks posted to a queue with a window behind it wait until the thread that created
 * it pumps its messages, and then run in posting order. Each test makes its own queue, feeds it,
 * pumps and compares what was heard. Closing drops the waiting tasks, and hotkey and timer
 * messages reach a handler instead.
 */
#include "platform/win32/shell/main_thread_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/window_messages.h"

namespace qm::win32 {
namespace {

TEST(MainThreadQueue, TasksFromAnyThreadRunOnTheMainThreadInOrder) {
  auto created = MainThreadQueue::create();
  ASSERT_TRUE(created.ok()) << created.error().message;
  auto& queue = *created.value();
  const DWORD main = GetCurrentThreadId();
  std::vector<std::string> ran;
  // Joining at once means all three tasks are queued before the checks below, and that ran is not
  // touched by two threads at a time.
  std::thread([&] {
    EXPECT_FALSE(queue.on_main_thread());
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_TRUE(queue.post([&, name] {
        EXPECT_EQ(GetCurrentThreadId(), main);
        ran.emplace_back(name);
      }));
    }
  }).join();
  EXPECT_TRUE(queue.on_main_thread());
  EXPECT_TRUE(ran.empty()) << "nothing runs before the main thread reads its messages";
  qm::test::pump_window_messages();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MainThreadQueue, ClosingDropsWhatIsQueuedAndRefusesMore) {
  auto created = MainThreadQueue::create();
  ASSERT_TRUE(created.ok()) << created.error().message;
  auto& queue = *created.value();
  int ran = 0;
  EXPECT_TRUE(queue.post([&] { ++ran; }));
  queue.close();
  EXPECT_FALSE(queue.post([&] { ++ran; }));
  // Pumping gives the task queued before the close its chance to run, so a count of 0 shows that
  // it was dropped.
  qm::test::pump_window_messages();
  EXPECT_EQ(ran, 0);
}

TEST(MainThreadQueue, HotkeyAndTimerMessagesGoToTheHandler) {
  auto created = MainThreadQueue::create();
  ASSERT_TRUE(created.ok()) << created.error().message;
  auto& queue = *created.value();
  std::vector<std::pair<UINT, WPARAM>> heard;
  queue.set_message_handler(
      [&](UINT message, WPARAM wparam) { heard.emplace_back(message, wparam); });
  PostMessageW(queue.window(), WM_HOTKEY, 7, 0);
  PostMessageW(queue.window(), WM_TIMER, 1, 0);
  qm::test::pump_window_messages();
  EXPECT_EQ(heard, (std::vector<std::pair<UINT, WPARAM>>{{WM_HOTKEY, 7}, {WM_TIMER, 1}}));
}

}  // namespace
}  // namespace qm::win32
