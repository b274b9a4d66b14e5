// The foreground tracker: remembers the last window of another program that was in front, with
// its text box, so that a capture made while the talk bar is in front knows the user's window.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/clock.h"
#include "focus_typing/focus_state.h"
#include "platform/desktop.h"
#include "runtime/stop_signal.h"

namespace qm {

inline constexpr std::chrono::milliseconds kTrackerPoll{120};
inline constexpr int kZOrderWalkLimit = 2000;

// The first eligible top-level window down the z-order (visible, not minimised, another
// program's, not cloaked, not a tool, topmost or no-activate window, titled, not a shell window).
WindowHandle pick_top_app_window(WindowQueries& windows, ProcessId self);

class ForegroundTracker {
 public:
  // The passes read the desktop through its queries for a periodic beat: what they record is a
  // beat old at any moment anyway, and a capture asks for the front window itself.
  ForegroundTracker(FocusState& state, WindowQueries& windows, ProcessId self)
      : state_(state), windows_(windows.for_periodic_beat()), self_(self) {}

  // One pass: look at the front window and update the memory.
  void pass();
  // Passes 120 ms apart until `stop` is requested.
  void run(Clock& clock, const StopSignal& stop);

  // Whether an outside window has been recorded since start.
  bool seen() const { return seen_; }

 private:
  void seed_from_z_order();

  FocusState& state_;
  WindowQueries& windows_;
  ProcessId self_;
  bool seen_ = false;
  // Whether the last z-order walk found no window on a desktop that counts its changes, and the
  // count taken before that walk: the same walk finds none again until the count moves.
  bool fruitless_walk_ = false;
  std::uint64_t fruitless_walk_at_ = 0;
};

}  // namespace qm
