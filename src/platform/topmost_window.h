// The few facts and placements of top-level windows that the keep-on-top keeper needs, and the
// thread that drives it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/desktop.h"

namespace qm {

class TopmostWindows {
 public:
  virtual ~TopmostWindows() = default;

  virtual bool is_window(WindowHandle window) = 0;
  virtual bool is_visible(WindowHandle window) = 0;
  virtual bool is_minimized(WindowHandle window) = 0;
  // The window carries the always-on-top mark now.
  virtual bool has_topmost_style(WindowHandle window) = 0;
  // The window just above `window` in the z-order; 0 when there is none or the query fails.
  virtual WindowHandle window_above(WindowHandle window) = 0;
  virtual std::uint32_t window_process_id(WindowHandle window) = 0;
  virtual std::uint32_t current_process_id() = 0;
  // Places the window above every other window, marked always-on-top, without moving, resizing
  // or activating it. True when the request was accepted.
  virtual bool place_topmost(WindowHandle window) = 0;
  // Takes the always-on-top mark away, the same way.
  virtual bool place_not_topmost(WindowHandle window) = 0;
  // Shows a minimised window again without activating it.
  virtual void show_no_activate(WindowHandle window) = 0;
};

// The windows of this desktop. Lives until the process ends.
TopmostWindows& system_topmost_windows();

// What the keeper's thread calls: once at its start, on every 250 ms tick, and whenever a window
// of another program comes to the front or is restored from minimised.
struct TopmostThreadCallbacks {
  std::function<void()> on_start;
  std::function<void()> on_tick;
  std::function<void()> on_window_event;
};

// Starts the detached thread "quillomead-topmost", which runs until the process ends. False when
// the thread cannot be started.
bool start_topmost_thread(TopmostThreadCallbacks callbacks);

using TopmostThreadStarter = std::function<bool(TopmostThreadCallbacks)>;

}  // namespace qm
