/*
 * Drives the talk key through hook calls (key_down, key_up) and named signals, which change one
 * shared down state, and checks the events that come out. Events wait in a queue until it is
 * drained into a headless shell, whose callback records them as text. The watcher that infers a
 * missed release does not run by itself: a test starts it with threads.run(0), and the scripted
 * desktop changes take place as the fake clock moves.
 */
#include "talk_sources/talk_key.h"

#include <gtest/gtest.h>

#include <thread>

#include "driver/headless_shell.h"
#include "focus_typing/focus_fixture.h"
#include "support/manual_threads.h"

namespace qm::test {
namespace {

class TalkKeyTest : public FocusFixture {
 protected:
  TalkKeyTest() { events.attach(shell); }

  // The events handed to the shell so far, as "name payload".
  std::vector<std::string> sent_events() {
    // The list is never cleared, so the result holds everything since the test began and not just
    // the newly drained events.
    events.drain();
    return emitted;
  }
  std::vector<KeyRecord> masks() const {
    return {KeyRecord::key(VirtualKey::Unassigned, false),
            KeyRecord::key(VirtualKey::Unassigned, true)};
  }

  std::vector<std::string> emitted;
  HeadlessShell shell{[this](const Json& line) {
    emitted.push_back(line["event"].get<std::string>() + " " + dump_json(line["payload"]));
  }};
  ManualThreads threads;
  PageEventQueue events;
  // Built last because it takes the members above it, and therefore destroyed before them.
  TalkKey key{desktop, desktop, clock, threads, events};
};

// The payload is dumped as JSON, which is why the text is in quotes and a missing payload reads
// null.
const std::string kPressed = R"(copilot-key "pressed")";
const std::string kReleased = R"(copilot-key "released")";
const std::string kMissed = "copilot-key-missed-release null";

TEST_F(TalkKeyTest, HoldingTheKeyGivesOnePressAndOneRelease) {
  desktop.hold(InputKey::LeftWin, true);
  desktop.hold(InputKey::Shift, true);
  key.key_down(false);
  key.key_down(false);  // auto-repeat
  key.key_down(false);
  key.key_up();
  key.key_up();
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kReleased}));
  EXPECT_EQ(desktop.all_records(), masks());  // one masking key, for the first down only
  EXPECT_EQ(threads.names(), (std::vector<std::string>{"quillomead-copilot-release"}));
}

TEST_F(TalkKeyTest, TheHookOnlyQueuesItsEvents) {
  // The hook's calls never wait for the shell: events reach it from the emitter alone.
  desktop.hold(InputKey::LeftWin, true);
  key.key_down(false);
  key.key_up();
  EXPECT_TRUE(emitted.empty());
  events.drain();
  EXPECT_EQ(emitted, (std::vector{kPressed, kReleased}));
}

// Both cases still give their press and release; only the watcher is left out.
TEST_F(TalkKeyTest, NoReleaseWatcherWithoutAModifierOrForAnInjectedKey) {
  key.key_down(false);  // nothing held
  key.key_up();
  desktop.hold(InputKey::RightWin, true);
  key.key_down(true);  // injected
  key.key_up();
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kReleased, kPressed, kReleased}));
  EXPECT_EQ(threads.count(), 0u);
}

TEST_F(TalkKeyTest, OneReleaseWatcherAtATime) {
  desktop.hold(InputKey::Shift, true);
  key.key_down(false);
  key.key_up();
  // ManualThreads has not run the first watcher, so its flag is still set although the key went
  // up, and this second press must not start another.
  key.key_down(false);  // the first watcher has not ended yet
  EXPECT_EQ(threads.count(), 1u);
  threads.refuse(true);
  key.key_up();
  // Cleared by hand, so that the next press really tries to start a watcher and meets the refusal.
  key.copilot_release_watch_running = false;
  key.key_down(false);  // a watcher that cannot start leaves the flag clear
  EXPECT_FALSE(key.copilot_release_watch_running.load());
}

TEST_F(TalkKeyTest, AMissedReleaseIsInferredFromWinAndShiftUp) {
  const auto start = clock.now();
  desktop.hold(InputKey::LeftWin, true);
  desktop.at(start + 250ms, [&] { desktop.hold(InputKey::LeftWin, false); });
  key.key_down(false);
  threads.run(0);
  // Polls at 100 and 200 ms see Win; 300 ms is the first all-up poll; 600 ms is 300 ms later.
  EXPECT_EQ(ms_since(start), 600);
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kMissed, kReleased}));
  EXPECT_FALSE(key.copilot_key_down.load());
  EXPECT_FALSE(key.copilot_release_watch_running.load());
  // The watcher has already marked the key as up, so this call finds nothing to release.
  key.key_up();  // the real key-up arrives late: swallowed without an event
  EXPECT_EQ(sent_events().size(), 3u);
}

TEST_F(TalkKeyTest, AModifierHeldElsewhereKeepsTheWatcherWaiting) {
  const auto start = clock.now();
  desktop.hold(InputKey::Shift, true);
  desktop.at(start + 150ms, [&] { desktop.hold(InputKey::Shift, false); });
  desktop.at(start + 350ms, [&] { desktop.hold(InputKey::Shift, true); });
  desktop.at(start + 1050ms, [&] { desktop.hold(InputKey::Shift, false); });
  key.key_down(false);
  threads.run(0);
  // Shift is up at the polls of 200 and 300 ms, but the poll at 400 ms sees it down again before
  // 300 ms have passed, so the count starts over. The next poll with all up is at 1100 ms, and 300
  // ms later the release is inferred.
  EXPECT_EQ(ms_since(start), 1100 + 300);
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kMissed, kReleased}));
}

TEST_F(TalkKeyTest, ARealReleaseEndsTheWatcherQuietly) {
  desktop.hold(InputKey::LeftWin, true);
  key.key_down(false);
  // The key goes up between the polls at 100 and 200 ms. The watcher then finds the key no longer
  // down and ends without reporting a missed release.
  desktop.at(clock.now() + 150ms, [&] { key.key_up(); });
  threads.run(0);
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kReleased}));
  EXPECT_FALSE(key.copilot_release_watch_running.load());
}

TEST_F(TalkKeyTest, NamedEventsShareTheKeyState) {
  desktop.hold(InputKey::LeftWin, true);
  key.key_down(false);
  key.on_signal(TalkSignal::Down);  // already down: nothing
  key.on_signal(TalkSignal::Up);    // releases though the key is held
  key.key_up();                     // the later key-up: nothing
  key.on_signal(TalkSignal::Up);
  key.on_signal(TalkSignal::Down);
  key.on_signal(TalkSignal::Down);
  EXPECT_EQ(sent_events(), (std::vector{kPressed, kReleased, kPressed}));
  EXPECT_EQ(desktop.all_records(), masks());  // a named press sends no masking key
  EXPECT_EQ(threads.count(), 1u);             // ... and starts no watcher
}

TEST_F(TalkKeyTest, EventsBeforeTheApplicationIsKnownAreDropped) {
  PageEventQueue unattached;
  TalkKey early{desktop, desktop, clock, threads, unattached};
  early.on_signal(TalkSignal::Down);
  // The event was dropped but the state changed all the same. The Down after attaching therefore
  // counts as a repeat and gives nothing, and only the release arrives.
  EXPECT_TRUE(early.copilot_key_down.load());
  unattached.attach(shell);
  early.on_signal(TalkSignal::Down);
  early.on_signal(TalkSignal::Up);
  unattached.drain();
  EXPECT_EQ(emitted, (std::vector{kReleased}));
}

TEST_F(TalkKeyTest, AfterDetachingNothingReachesTheShell) {
  key.on_signal(TalkSignal::Down);
  // The press is still queued at this point and goes as well; detaching discards what has not been
  // delivered. The key state goes on following the signals.
  events.detach();
  key.on_signal(TalkSignal::Up);
  EXPECT_TRUE(sent_events().empty());
  EXPECT_FALSE(key.copilot_key_down.load());
}

TEST_F(TalkKeyTest, TheEmitterThreadDeliversInOrder) {
  StopSignal stop;
  std::thread emitter([&] { events.run(stop); });
  for (int i = 0; i < 50; ++i) {
    key.on_signal(TalkSignal::Down);
    key.on_signal(TalkSignal::Up);
  }
  stop.request_stop();
  // The recorded list has no lock, so it may be read only after the emitter has ended.
  // sent_events() then drains whatever was still queued at the stop.
  emitter.join();
  const auto all = sent_events();
  ASSERT_EQ(all.size(), 100u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i % 2 == 0 ? kPressed : kReleased);
}

}  // namespace
}  // namespace qm::test
