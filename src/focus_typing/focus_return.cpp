/*
 * Brings the target window to the front and then focuses its text box, polling after each request
 * until the desktop shows the change or time runs out. bring_window_to_front and refocus_text_box
 * do the work without locking; the functions that return focus take the focus-return lock around
 * them, so two returns cannot pull the focus about at once. Waiting goes through the context's
 * clock.
 */
#include "focus_typing/focus_return.h"

#include <mutex>

#include "common/text.h"
#include "focus_typing/window_facts.h"

namespace qm {
namespace {

bool target_in_front(FocusContext& c, WindowHandle window, WindowHandle control) {
  return c.windows.foreground_window() == window &&
         (control == 0 || focused_control_of(c.windows, window) == control);
}

Status return_both(FocusContext& c, WindowHandle window, WindowHandle control) {
  if (auto front = bring_window_to_front(c, window); !front) return front;
  return refocus_text_box(c, window, control);
}

}  // namespace

std::string switch_back_text(std::string_view title) {
  const std::string_view shown = is_blank(title) ? std::string_view() : title;
  return "Couldn't switch back to \"" + std::string(shown) +
         "\" \u2014 nothing was typed. Click into it and press Talk again.";
}

Status bring_window_to_front(FocusContext& c, WindowHandle window) {
  if (c.windows.foreground_window() == window) return {};
  if (c.windows.is_minimized(window)) c.actions.restore(window);
  // The forced way is used only when the plain request reports failure. Neither result settles the
  // matter: the loop below watches which window is really in front.
  if (!c.actions.set_foreground(window)) c.actions.force_foreground(window);
  const auto deadline = c.clock.now() + kFrontWait;
  for (;;) {
    // The deadline is tested before the window, so one that arrives at 1500 ms or later counts as
    // a failure. The title is read only then, to show its current text.
    if (c.clock.now() >= deadline) return fail(switch_back_text(window_title(c.windows, window)));
    if (c.windows.foreground_window() == window) {
      c.clock.sleep_for(kFrontSettle);
      return {};
    }
    c.clock.sleep_for(kFrontPoll);
  }
}

Status refocus_text_box(FocusContext& c, WindowHandle window, WindowHandle control) {
  // With no separate control to focus, having the window in front is enough.
  if (control == 0 || control == window) return {};
  // A control that is gone, hidden or moved elsewhere fails at once instead of using up the 600 ms
  // wait.
  if (!c.windows.is_window(control) || window == 0 || !c.windows.is_visible(control) ||
      !c.windows.is_child(window, control)) {
    return fail(std::string(kTextBoxGoneText));
  }
  if (focused_control_of(c.windows, window) != control) c.actions.focus_control(window, control);
  const auto deadline = c.clock.now() + kFocusWait;
  for (;;) {
    if (c.clock.now() >= deadline) return fail(std::string(kTextBoxGoneText));
    if (focused_control_of(c.windows, window) == control) return {};
    c.clock.sleep_for(kFrontPoll);
  }
}

Status return_if_current(FocusContext& c, WindowHandle window, WindowHandle control,
                         std::uint64_t generation) {
  std::lock_guard lock(c.state.focus_return_lock);
  // Tested under the lock, because a new capture may begin while this call waits for it. An
  // outdated call succeeds without touching the focus, so success does not prove that the target
  // is in front.
  if (c.state.capture_generation.load() != generation) return {};
  return return_both(c, window, control);
}

Status return_to_target(FocusContext& c, WindowHandle window, WindowHandle control) {
  std::lock_guard lock(c.state.focus_return_lock);
  return return_both(c, window, control);
}

bool target_has_focus(FocusContext& c, WindowHandle window, WindowHandle control,
                      Clock::Monotonic deadline) {
  if (target_in_front(c, window, control)) return true;
  // Equal numbers mean that the user's switch belongs to the current capture, so the focus is not
  // pulled back.
  if (c.state.user_switch_generation.load() == c.state.capture_generation.load()) return false;
  if (c.clock.now() >= deadline) return false;
  // return_to_target takes the focus-return lock, so the caller must not be holding it.
  if (!return_to_target(c, window, control)) return false;
  // Looked at afresh, since the focus may have moved again after the return finished.
  return target_in_front(c, window, control);
}

Status return_to_typing_target(FocusContext& c) {
  const WindowHandle window = c.state.typing_target_window.load();
  // Zero is what a refused capture leaves behind, and it gets the same answer as a closed window.
  if (window == 0 || !c.windows.is_window(window) || !c.windows.is_visible(window)) {
    return fail(std::string(kTargetClosedText));
  }
  std::lock_guard lock(c.state.focus_return_lock);
  return bring_window_to_front(c, window);
}

}  // namespace qm
