/*
 * Picks the window and control that a talk will type into and stores them in the shared focus
 * state. A foreign window in front is taken directly and remembered; when this program is in front
 * itself, the last remembered one is used. The generation is raised before anything can be
 * refused, so even a failed capture outdates the work of earlier ones.
 */
#include "focus_typing/capture.h"

#include "common/text.h"
#include "focus_typing/window_facts.h"

namespace qm {
namespace {

Error refuse(FocusState& state) {
  // Without this, a refused capture would leave the previous talk's window as the target.
  state.typing_target_window.exchange(0);
  return fail(std::string(kCaptureRefusedText));
}

}  // namespace

Result<TypingTargetInfo> capture_typing_target(FocusContext& c, const StartWatcher& start_watcher) {
  FocusState& state = c.state;
  const std::uint64_t generation = state.capture_generation.fetch_add(1) + 1;
  state.talk_release_time.exchange(0);

  const WindowHandle front = c.windows.foreground_window();
  if (front == 0) return refuse(state);

  const ProcessId self = c.processes.current_process_id();
  WindowHandle window = 0;
  WindowHandle control = 0;
  if (c.windows.window_process_id(front) == self) {
    window = state.last_external_window.load();
    control = state.last_external_control.load();
  } else {
    if (is_shell_window_class(window_class_name(c.windows, front))) return refuse(state);
    window = front;
    control = focused_control_of(c.windows, front);
    state.last_external_window.exchange(window);
    state.last_external_control.exchange(control);
  }

  // A remembered window may have closed or been hidden since it was stored.
  if (window == 0 || !c.windows.is_window(window) || !c.windows.is_visible(window)) {
    return refuse(state);
  }
  state.typing_target_window.exchange(window);
  // A control that no longer belongs to the window is dropped, not refused: 0 stands for the
  // window alone.
  if (control != 0 && control != window && !c.windows.is_child(window, control)) control = 0;
  state.typing_target_control.exchange(control);

  start_watcher({window, generation, control, self});

  std::string title = window_title(c.windows, window);
  if (is_blank(title)) title = std::string(kUntitledTarget);
  return TypingTargetInfo{std::move(title), is_claude_store_app(c.windows, c.processes, window)};
}

}  // namespace qm
