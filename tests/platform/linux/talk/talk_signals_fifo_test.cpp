/*
 * Sends talk signals and receives them within one process, with the runtime folder pointed at a
 * temporary one. A FifoTalkSignals has to be open before set_talk_signal can succeed; wait then
 * hands out one signal at a time, and interrupt makes it answer nullopt. The tests cover repeated
 * signals, two listeners at once, an interrupt during a wait and a path that is already taken.
 */
#include "platform/linux/talk/talk_signals_fifo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "support/temp_folder.h"

namespace qm::test {
namespace {

class FifoSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied, because the pointer from getenv may no longer hold once setenv changes
    // the variable. A nullopt records that it was unset, which is not the same as empty.
    saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", folder_.str().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

  TempFolder folder_;
  std::optional<std::string> saved_;
};

TEST_F(FifoSignals, SettingWithNoProgramListeningFails) {
  const auto status = set_talk_signal(TalkSignal::Down);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Quillomead is not running.");
}

TEST_F(FifoSignals, DownAndUpArriveAndRepeatedSetsCountOnce) {
  FifoTalkSignals signals;
  ASSERT_TRUE(signals.open().ok());
  ASSERT_TRUE(set_talk_signal(TalkSignal::Down).ok());
  EXPECT_EQ(signals.wait(), TalkSignal::Down);

  // Both set before the wait: Down first, Up at the next wait.
  ASSERT_TRUE(set_talk_signal(TalkSignal::Up).ok());
  ASSERT_TRUE(set_talk_signal(TalkSignal::Down).ok());
  ASSERT_TRUE(set_talk_signal(TalkSignal::Down).ok());
  EXPECT_EQ(signals.wait(), TalkSignal::Down);
  EXPECT_EQ(signals.wait(), TalkSignal::Up);

  // An auto-reset event: the two Downs above were taken by one wait.
  signals.interrupt();
  // If the second Down were still pending, this wait could answer Down. The interrupt is there so
  // that a wait with nothing pending returns instead of blocking.
  EXPECT_EQ(signals.wait(), std::nullopt);
}

TEST_F(FifoSignals, ASecondListenerOpensTheSameEvents) {
  FifoTalkSignals first;
  ASSERT_TRUE(first.open().ok());
  FifoTalkSignals second;
  ASSERT_TRUE(second.open().ok());
  ASSERT_TRUE(set_talk_signal(TalkSignal::Up).ok());
  // One of the two takes it; the other stays unset.
  auto taken = std::async(std::launch::async, [&] { return first.wait(); });
  auto other = std::async(std::launch::async, [&] { return second.wait(); });
  const auto ready = [](auto& f) {
    return f.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The body is empty because ready itself waits up to 10 ms for each future, so the loop does not
  // spin.
  while (!ready(taken) && !ready(other) && std::chrono::steady_clock::now() < deadline) {
  }
  // The listener that got no signal would block for good, and its get() with it, so both are
  // interrupted once one is done or the time is up.
  first.interrupt();
  second.interrupt();
  const auto a = taken.get();
  const auto b = other.get();
  // Each comparison counts as 0 or 1. A sum of 2 would mean both listeners took the signal, and 0
  // that it was lost.
  EXPECT_EQ((a == TalkSignal::Up) + (b == TalkSignal::Up), 1);
}

TEST_F(FifoSignals, AnInterruptEndsAWaitInProgress) {
  FifoTalkSignals signals;
  ASSERT_TRUE(signals.open().ok());
  auto waiting = std::async(std::launch::async, [&] { return signals.wait(); });
  // The interrupt may come before or after the other thread enters wait, and both orders have to
  // end in nullopt.
  signals.interrupt();
  EXPECT_EQ(waiting.get(), std::nullopt);
}

// An ordinary file is put at the Down path before anything opens it. Listener and sender must both
// refuse it, so a signal is never written into a plain file.
TEST_F(FifoSignals, AFileInPlaceOfTheFifoIsRefused) {
  const auto path = talk_signal_fifo_path(TalkSignal::Down);
  ASSERT_TRUE(path.has_value());
  FILE* file = std::fopen(path->c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  FifoTalkSignals signals;
  EXPECT_FALSE(signals.open().ok());
  EXPECT_FALSE(set_talk_signal(TalkSignal::Down).ok());
}

}  // namespace
}  // namespace qm::test
