#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <utility>

namespace qm {
namespace {

TEST(Runtime, BlockingJobsDoNotWaitForEachOther) {
  Runtime runtime(1, 8);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> done{0};
  // Four jobs that block until released, and one that releases them: this only finishes when the
  // pool runs all five at once.
  for (int i = 0; i < 4; ++i) {
    runtime.spawn_blocking([released, &done] {
      released.wait();
      ++done;
    });
  }
  runtime.spawn_blocking([&release] { release.set_value(); });
  runtime.wait_idle();
  EXPECT_EQ(done.load(), 4);
}

TEST(Runtime, JobsStuckOnOneLaneLeaveTheOtherLaneItsThreads) {
  // Each lane is filled past its limit with jobs that block until released; only a job of the
  // other lane, run while they block, releases them.
  for (const auto& [stuck, free] : {std::pair{BlockingLane::Speech, BlockingLane::Shared},
                                    std::pair{BlockingLane::Shared, BlockingLane::Speech}}) {
    Runtime runtime(1, 2, 2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i) {
      runtime.spawn_blocking(
          [released, &done] {
            released.wait();
            ++done;
          },
          stuck);
    }
    runtime.spawn_blocking([&release] { release.set_value(); }, free);
    runtime.wait_idle();
    EXPECT_EQ(done.load(), 5);
  }
}

TEST(Runtime, WaitIdleCoversJobsQueuedByJobs) {
  Runtime runtime(2, 2);
  std::atomic<int> done{0};
  runtime.spawn([&] {
    runtime.spawn_blocking([&] { ++done; });
    ++done;
  });
  runtime.wait_idle();
  EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace qm
