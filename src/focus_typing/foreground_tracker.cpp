/*
 * Each pass records the front window if it is another program's and not a shell window. Until one
 * has been recorded, an empty memory is filled from the z-order instead. The results go into
 * shared atomics, while the notes on past passes are plain members, so one thread must run all
 * passes.
 */
#include "focus_typing/foreground_tracker.h"

#include "common/text.h"
#include "focus_typing/window_facts.h"

namespace qm {

WindowHandle pick_top_app_window(WindowQueries& windows, ProcessId self) {
  WindowHandle window = windows.top_window();
  // The z-order can change during the walk, so the count ends it even if 0 is never reached.
  for (int looked = 0; window != 0 && looked < kZOrderWalkLimit; ++looked) {
    const std::string class_name = window_class_name(windows, window);
    const std::string title = window_title(windows, window);
    const bool eligible = windows.is_visible(window) && !windows.is_minimized(window) &&
                          windows.window_process_id(window) != self &&
                          !windows.is_cloaked(window) && !windows.has_passive_style(window) &&
                          !is_blank(title) && !is_shell_window_class(class_name);
    if (eligible) return window;
    window = windows.window_below(window);
  }
  return 0;
}

void ForegroundTracker::pass() {
  const WindowHandle front = windows_.foreground_window();
  if (front != 0) {
    const bool shell = is_shell_window_class(window_class_name(windows_, front));
    const ProcessId process = windows_.window_process_id(front);
    if (!shell && process != self_) {
      state_.last_external_control.exchange(focused_control_of(windows_, front));
      state_.last_external_window.exchange(front);
      seen_ = true;
      return;
    }
    // The desktop or task bar in front clears the memory, but not a seed from the z-order. This
    // program's own window meets neither condition, so the last outside window stays remembered.
    if (shell && seen_) {
      state_.last_external_control.exchange(0);
      state_.last_external_window.exchange(0);
      return;
    }
  }
  if (!seen_ && state_.last_external_window.load() == 0) seed_from_z_order();
}

void ForegroundTracker::seed_from_z_order() {
  // Taken before the walk: a change while it runs makes the next pass walk again.
  const std::optional<std::uint64_t> changes = windows_.change_count();
  // After a fruitless walk at count 41, no walk is made while the count is still 41. Without a
  // count, each pass that needs a seed walks.
  if (changes.has_value() && fruitless_walk_ && *changes == fruitless_walk_at_) return;
  const WindowHandle seed = pick_top_app_window(windows_, self_);
  fruitless_walk_ = seed == 0 && changes.has_value();
  fruitless_walk_at_ = changes.value_or(0);
  if (seed == 0) return;
  // The seed goes in only if the memory is still 0, so it cannot overwrite a window stored
  // meanwhile.
  WindowHandle empty = 0;
  state_.last_external_window.compare_exchange_strong(empty, seed);
}

void ForegroundTracker::run(Clock& clock, const StopSignal& stop) {
  while (!stop.stop_requested()) {
    pass();
    clock.sleep_for(kTrackerPoll);
  }
}

}  // namespace qm
