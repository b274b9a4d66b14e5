// The foreground tracker: remembers the last window of another program that was in front, with
// its text box, so that a capture made while the talk bar is in front knows the user's window.
#pragma once

#include <chrono>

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
  ForegroundTracker(FocusState& state, WindowQueries& windows, ProcessId self)
      : state_(state), windows_(windows), self_(self) {}

  // One pass: look at the front window and update the memory.
  void pass();
  // Passes 120 ms apart until `stop` is requested.
  void run(Clock& clock, const StopSignal& stop);

  // Whether an outside window has been recorded since start.
  bool seen() const { return seen_; }

 private:
  FocusState& state_;
  WindowQueries& windows_;
  ProcessId self_;
  bool seen_ = false;
};

}  // namespace qm
