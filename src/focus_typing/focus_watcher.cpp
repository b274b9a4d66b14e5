/*
 * Each poll first checks the reasons to end, then samples the watched inputs, and only then
 * compares the front window and text box with the target. A change is either recorded as the
 * user's own under the target's generation, which ends the watch, or answered by a return of
 * focus. The start time that poll() measures from is set by run(), which also lets a newer capture
 * end this watch.
 */
#include "focus_typing/focus_watcher.h"

#include <array>
#include <utility>

#include "focus_typing/focus_return.h"
#include "focus_typing/window_facts.h"

namespace qm {
namespace {

constexpr std::array<std::pair<InputKey, const char*>, 5> kWatchedInputs = {{
    {InputKey::LeftButton, "left mouse button"},
    {InputKey::RightButton, "right mouse button"},
    {InputKey::MiddleButton, "middle mouse button"},
    {InputKey::Alt, "Alt"},
    {InputKey::Tab, "Tab"},
}};

long long whole_ms(Clock::Monotonic::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

bool FocusWatcher::current() const {
  return c_.state.capture_generation.load() == target_.generation;
}

void FocusWatcher::run(const StopSignal& stop) {
  start_ = c_.clock.now();
  if (!current()) return;
  while (!stop.stop_requested() && poll()) {
    c_.clock.sleep_for(kWatchPoll);
    if (!current()) return;
  }
}

void FocusWatcher::read_inputs(Clock::Monotonic now) {
  bool any = false;
  // is_down stands left of ||, so all five inputs are asked even after one is found down.
  for (const auto& [key, name] : kWatchedInputs) any = c_.keys.is_down(key) || any;
  if (!any) return;
  last_input_ = now;
  // Stays as the name if the input is let go between the two rounds of reading.
  last_input_name_ = "a key";
  for (const auto& [key, name] : kWatchedInputs) {
    if (c_.keys.is_down(key)) {
      last_input_name_ = name;
      break;
    }
  }
}

void FocusWatcher::record_own_switch(Clock::Monotonic now, WindowHandle front) {
  // While this equals the capture generation, typing does not pull the focus back. Needs
  // last_input_ to be set, which poll() has tested.
  c_.state.user_switch_generation.exchange(target_.generation);
  const std::string text = "counted as you switching window, " + last_input_name_ + " " +
                           std::to_string(whole_ms(now - *last_input_)) + " ms before, front now " +
                           window_process_name(c_.windows, c_.processes, front) + " (" +
                           window_class_name(c_.windows, front) + "), " +
                           std::to_string(whole_ms(now - start_)) + " ms into Talk";
  press_log_(text);
}

bool FocusWatcher::poll() {
  const auto now = c_.clock.now();
  if (now - start_ >= kWatchLimit) return false;
  const std::uint64_t released = c_.state.talk_release_time.load();
  // The stamp already holds one extra millisecond: a release at 5000 ms is stored as 5001, and the
  // watch ends at 8000 ms, 3 s later.
  if (released != 0 &&
      now >= c_.state.reference_instant() + std::chrono::milliseconds(released + 2999)) {
    return false;
  }
  if (!c_.windows.is_window(target_.window)) return false;

  read_inputs(now);

  const bool changed =
      c_.windows.foreground_window() != target_.window ||
      (target_.control != 0 && focused_control_of(c_.windows, target_.window) != target_.control);
  if (!changed) return true;

  const WindowHandle front = c_.windows.foreground_window();
  const ProcessId front_process = front == 0 ? 0 : c_.windows.window_process_id(front);
  // An input 399 ms old counts, one 400 ms old does not. A front window of this process is never
  // taken as the user's switch.
  if (last_input_ && now - *last_input_ < kOwnSwitchWindow && front_process != target_.self) {
    record_own_switch(now, front);
    return false;
  }

  // Only a text box that is gone ends the watch; after another failure the next poll tries again.
  const auto returned = return_if_current(c_, target_.window, target_.control, target_.generation);
  return returned || returned.error().message != kTextBoxGoneText;
}

}  // namespace qm
