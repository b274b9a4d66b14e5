// Background threads end when asked, also those blocked in a call that only a wake action ends.
#include "runtime/background_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/gate.h"

namespace qm::test {
namespace {

// The list is checked right after each call without any waiting, so the actions must have run by
// the time request_stop returns, in the order they were added. An action added later runs inside
// on_stop itself, and a second request runs none again.
TEST(StopSignal, WakeActionsRunOnceAtTheRequestOrAtOnceWhenAddedAfterIt) {
  StopSignal stop;
  std::vector<std::string> ran;
  stop.on_stop([&] { ran.push_back("first"); });
  stop.on_stop([&] { ran.push_back("second"); });
  EXPECT_FALSE(stop.stop_requested());
  EXPECT_TRUE(ran.empty());

  stop.request_stop();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  stop.request_stop();
  EXPECT_EQ(ran.size(), 2u);

  stop.on_stop([&] { ran.push_back("late"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "late"}));
}

TEST(BackgroundThreads, StopAllEndsThreadsBlockedUntilTheirWakeActionRuns) {
  // Many rounds: a wake-up lost now and then would leave stop_all waiting.
  for (int round = 0; round < 200; ++round) {
    // The counter and the gates are declared outside the inner block because the threads hold
    // references to them and must be joined first.
    std::atomic<int> ended{0};
    std::vector<Gate> gates(4);
    {
      BackgroundThreads threads;
      for (auto& gate : gates) {
        ASSERT_TRUE(threads.start("", [&gate, &ended](StopSignal& stop) {
          // The stop may come before this thread gets here. The action then runs at once and opens
          // the gate before the wait, which must let the thread through.
          stop.on_stop([&gate] { gate.open(); });
          gate.wait();
          ++ended;
        }));
      }
      // The counter is read straight afterwards, so stop_all has to join the threads and not
      // merely ask them to end.
      threads.stop_all();
      EXPECT_EQ(ended.load(), 4) << "round " << round;
      EXPECT_FALSE(threads.start("", [](StopSignal&) {}));  // none after stop_all
    }
  }
}

// This body registers no wake action and relies on the flag alone. The flag saw_stop is set after
// its loop, so finding it true shows that the body ran on to its end.
TEST(BackgroundThreads, APollingBodySeesTheStop) {
  BackgroundThreads threads;
  std::atomic<bool> saw_stop{false};
  ASSERT_TRUE(threads.start("polling", [&](StopSignal& stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    saw_stop = true;
  }));
  threads.stop_all();
  EXPECT_TRUE(saw_stop.load());
}

// The names given, each with the thread that was named; written by the threads under test.
struct NamedThreads {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::thread::id>> named;
};
NamedThreads& named_threads() {
  static NamedThreads names;
  return names;
}
// The id recorded is that of the calling thread, which lets the test check that a thread names
// itself and isn't named by its starter.
void record_name(const std::string& name) {
  std::lock_guard lock(named_threads().mutex);
  named_threads().named.emplace_back(name, std::this_thread::get_id());
}

TEST(BackgroundThreads, EachNamedThreadNamesItselfAndAnUnnamedOneDoesNot) {
  // The list is static and outlasts a single run of the test, so names from an earlier run have to
  // go first.
  named_threads().named.clear();
  std::thread::id named_body;
  {
    BackgroundThreads threads(record_name);
    ASSERT_TRUE(threads.start("quillomead-talk",
                              [&](StopSignal&) { named_body = std::this_thread::get_id(); }));
    ASSERT_TRUE(threads.start("", [](StopSignal&) {}));
  }  // joined here
  // One exact pair proves both halves: the name was set on the thread that ran the body, and the
  // unnamed thread made no call. Reading named_body and the list without the lock relies on the
  // join above.
  const std::vector<std::pair<std::string, std::thread::id>> expected = {
      {"quillomead-talk", named_body}};
  EXPECT_EQ(named_threads().named, expected);
  EXPECT_NE(named_body, std::this_thread::get_id());
}

}  // namespace
}  // namespace qm::test
