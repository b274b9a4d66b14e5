// The single-instance guard across real processes.
#include "platform/named_objects.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace qm {
namespace {

std::string unique_name() {
  std::random_device random;
  return "Local\\Quillomead.Test." + std::to_string(random());
}

// A child process that takes the guard and holds it until the test lets it go (or kills it).
class Holder {
 public:
  explicit Holder(const std::string& name) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(release[1]);
      const auto outcome = acquire_single_instance(name, std::chrono::milliseconds(0));
      const char byte = outcome == InstanceGuardOutcome::First ? '1' : '0';
      (void)!write(ready[1], &byte, 1);
      char ignored = 0;
      (void)!read(release[0], &ignored, 1);  // ends when the test closes its end
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    holds_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == '1';
    close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (release_ >= 0) close(release_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holds() const { return holds_; }
  // Lets it end normally; answers once it has.
  void release() {
    close(release_);
    release_ = -1;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void kill_it() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

// Whether the thread is blocked in the guard's wait: asleep between its attempts, or in a
// blocking lock.
bool waits_in_the_kernel(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long call = -1;
  in >> call;
  return call == SYS_nanosleep || call == SYS_clock_nanosleep || call == SYS_flock;
}

TEST(SingleInstanceGuard, SecondCopyGivesWayWhileTheFirstHoldsIt) {
  const auto name = unique_name();
  Holder holder(name);
  ASSERT_TRUE(holder.holds());
  EXPECT_EQ(acquire_single_instance(name, std::chrono::milliseconds(100)),
            InstanceGuardOutcome::GiveWay);
}

TEST(SingleInstanceGuard, WaitingCopyTakesOverWhenTheFirstEnds) {
  const auto name = unique_name();
  Holder holder(name);
  ASSERT_TRUE(holder.holds());
  std::atomic<pid_t> waiter{0};
  std::optional<InstanceGuardOutcome> outcome;
  std::thread second([&] {
    waiter = static_cast<pid_t>(syscall(SYS_gettid));
    outcome = acquire_single_instance(name, std::chrono::milliseconds(20000));
  });
  // The first ends once the second has found the guard taken and waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((waiter == 0 || !waits_in_the_kernel(waiter)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  holder.release();
  second.join();
  EXPECT_EQ(outcome, InstanceGuardOutcome::TookOver);
}

TEST(SingleInstanceGuard, KilledOwnerHandsTheGuardOn) {
  const auto name = unique_name();
  Holder holder(name);
  ASSERT_TRUE(holder.holds());
  holder.kill_it();
  EXPECT_EQ(acquire_single_instance(name, std::chrono::milliseconds(1000)),
            InstanceGuardOutcome::First);
}

}  // namespace
}  // namespace qm
