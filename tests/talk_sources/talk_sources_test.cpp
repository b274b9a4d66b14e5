// The subsystem's threads end with it, also those blocked in a call that only a wake action ends.
#include "talk_sources/talk_sources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "driver/headless_shell.h"
#include "platform/no_desktop.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/gate.h"

namespace qm::test {
namespace {

// Talk sources that block like the system's until interrupted; the signals give one press first.
class BlockingSignals final : public TalkSignalEvents {
 public:
  Status open() override { return {}; }
  std::optional<TalkSignal> wait() override {
    if (!pressed_.exchange(true)) return TalkSignal::Down;
    gate_.wait();
    ++returned;
    return std::nullopt;
  }
  void interrupt() override { gate_.open(); }

  std::atomic<int> returned{0};

 private:
  std::atomic<bool> pressed_{false};
  Gate gate_;
};
class BlockingHook final : public CopilotKeyHook {
 public:
  void run(CopilotKeyHandler&) override {
    gate_.wait();
    ++returned;
  }
  void stop() override { gate_.open(); }

  std::atomic<int> returned{0};

 private:
  Gate gate_;
};

TEST(TalkSources, TheSubsystemEndsItsTalkThreadsWhenDestroyed) {
  // The program's exit: the talk-events, talk-signals and Copilot-key threads are all blocked
  // when the subsystem goes; each must be woken its own way.
  for (int round = 0; round < 200; ++round) {
    FakeClock clock;
    FakeEnv env;
    BlockingSignals signals;
    BlockingHook hook;
    HeadlessShell shell{[](const Json&) {}};
    NoDesktop no_desktop;
    FocusState state{clock};
    FocusContext context{state, no_desktop, no_desktop, no_desktop, no_desktop, no_desktop, clock};
    {
      TalkSources talk(context, &signals, &hook, env);
      talk.start_talk_signals(shell);
      while (!talk.talk_key().copilot_key_down.load()) std::this_thread::yield();
    }
    // Both blocking calls returned: their threads were woken and joined, not left behind.
    EXPECT_EQ(signals.returned.load(), 1) << "round " << round;
    EXPECT_EQ(hook.returned.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace qm::test
