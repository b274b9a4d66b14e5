/*
 * Key-downs, key-ups and named signals all become changes of one flag, copilot_key_down, made
 * through the event queue's change(). A press that arrives with Win or Shift held also starts a
 * background watcher, which ends the press itself when the key-up never comes.
 */
#include "talk_sources/talk_key.h"

#include <array>
#include <optional>

namespace qm {

void TalkKey::on_signal(TalkSignal signal) {
  events_.change(copilot_key_down, signal == TalkSignal::Down);
}

bool TalkKey::modifier_held() {
  constexpr std::array modifiers = {InputKey::LeftWin, InputKey::RightWin, InputKey::Shift};
  return keys_.any_down(modifiers);
}

void TalkKey::key_down(bool injected) {
  if (!events_.change(copilot_key_down, true)) return;
  // A key between Win's press and release keeps the Start menu shut when Win goes up.
  const std::array mask = {KeyRecord::key(VirtualKey::Unassigned, false),
                           KeyRecord::key(VirtualKey::Unassigned, true)};
  (void)keyboard_.send(mask);
  // The exchange stands last, so the running flag is claimed only when a watcher is really wanted,
  // and a second one cannot start beside it.
  if (!injected && modifier_held() && !copilot_release_watch_running.exchange(true)) {
    if (!threads_.start("quillomead-copilot-release",
                        [this](StopSignal& stop) { release_watch(stop); })) {
      // A thread that did not start cannot clear the flag itself; left set, it would keep later
      // presses from getting a watcher.
      copilot_release_watch_running.exchange(false);
    }
  }
}

void TalkKey::key_up() {
  events_.change(copilot_key_down, false);
}

void TalkKey::release_watch(const StopSignal& stop) {
  std::optional<Clock::Monotonic> all_up;
  while (copilot_key_down.load() && !stop.stop_requested()) {
    clock_.sleep_for(kReleaseWatchPoll);
    const bool down = copilot_key_down.load();
    const bool held = modifier_held();
    const auto now = clock_.now();
    if (!down || held) {
      all_up.reset();
      continue;
    }
    // The delay counts from the first poll that finds the modifiers up: seen at 0 ms, still up at
    // 100 and 200, released at 300 or just after. A modifier down at a poll starts the count
    // again.
    if (!all_up) all_up = now;
    if (now - *all_up < kInferredReleaseDelay) continue;
    events_.change(copilot_key_down, false, /*missed_release=*/true);
    break;
  }
  copilot_release_watch_running.exchange(false);
}

}  // namespace qm
