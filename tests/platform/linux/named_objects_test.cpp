// The single-instance guard across real processes.
#include "platform/named_objects.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

namespace qm {
namespace {

// The random number keeps the guard of one test apart from those of other tests and of other runs
// on the same machine.
std::string unique_name() {
  std::random_device random;
  return "Local\\Quillomead.Test." + std::to_string(random());
}

// Forks a child that takes the guard, reports through a pipe, then holds it for `hold_ms`.
pid_t child_holding(const std::string& name, int hold_ms) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // With a wait of zero the child never queues for the guard: it reports '1' if it was first,
    // otherwise '0'.
    const auto outcome = acquire_single_instance(name, std::chrono::milliseconds(0));
    const char byte = outcome == InstanceGuardOutcome::First ? '1' : '0';
    (void)!write(ready[1], &byte, 1);
    usleep(hold_ms * 1000);
    // `_exit` leaves without running the exit handlers that the child inherited from the test
    // program.
    _exit(0);
  }
  char byte = 0;
  (void)!read(ready[0], &byte, 1);
  close(ready[0]);
  close(ready[1]);
  return byte == '1' ? pid : -1;
}

TEST(SingleInstanceGuard, SecondCopyGivesWayWhileTheFirstHoldsIt) {
  const auto name = unique_name();
  // The child holds for 3000 ms and the second copy waits just 100 ms, so the wait runs out first.
  const pid_t holder = child_holding(name, 3000);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(acquire_single_instance(name, std::chrono::milliseconds(100)),
            InstanceGuardOutcome::GiveWay);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

TEST(SingleInstanceGuard, WaitingCopyTakesOverWhenTheFirstEnds) {
  const auto name = unique_name();
  const pid_t holder = child_holding(name, 200);
  ASSERT_GT(holder, 0);
  // The holder ends after about 200 ms, well within the 5000 ms wait, so the outcome is a
  // takeover.
  EXPECT_EQ(acquire_single_instance(name, std::chrono::milliseconds(5000)),
            InstanceGuardOutcome::TookOver);
  waitpid(holder, nullptr, 0);
}

TEST(SingleInstanceGuard, KilledOwnerHandsTheGuardOn) {
  const auto name = unique_name();
  const pid_t holder = child_holding(name, 60000);
  ASSERT_GT(holder, 0);
  kill(holder, SIGKILL);
  // Once waitpid returns, the owner is gone, so the next copy finds the guard free and is First,
  // not TookOver.
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(acquire_single_instance(name, std::chrono::milliseconds(1000)),
            InstanceGuardOutcome::First);
}

}  // namespace
}  // namespace qm
