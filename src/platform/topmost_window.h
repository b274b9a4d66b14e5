// What the keep-on-top keeper needs of the desktop beyond WindowQueries and ProcessQueries: the
// always-on-top mark, the window above another, the placements that never activate, and the
// events that drive the keeper's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/desktop.h"

namespace qm {

class TopmostWindows {
 public:
  virtual ~TopmostWindows() = default;

  // The window is mapped: shown by the system, whatever covers it. Narrower than
  // WindowQueries::is_visible on X11, where a window manager unmaps a minimised window: there a
  // minimised window is not mapped (on Windows it keeps WS_VISIBLE and is).
  virtual bool is_mapped(WindowHandle window) = 0;
  // The window carries the always-on-top mark now.
  virtual bool has_topmost_style(WindowHandle window) = 0;
  // The window just above `window` in the z-order; 0 when there is none or the query fails.
  virtual WindowHandle window_above(WindowHandle window) = 0;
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

// What the keeper's events call, on the thread that serves them.
class TopmostEventHandler {
 public:
  virtual ~TopmostEventHandler() = default;
  // Every 250 ms.
  virtual void on_tick() = 0;
  // A window of another program came to the front or was restored from minimised.
  virtual void on_window_event() = 0;
};

// The events that drive the keeper: a 250 ms beat, and the window events where the system
// reports them (Windows; X11 has no counterpart of the foreground WinEvents).
class TopmostEvents {
 public:
  virtual ~TopmostEvents() = default;
  // Serves the events on the calling thread until stop().
  virtual void run(TopmostEventHandler& handler) = 0;
  // Ends run(), from any thread; a stop() before run() makes run() return at once.
  virtual void stop() = 0;
};

// New events of this desktop, for one run.
std::unique_ptr<TopmostEvents> system_topmost_events();

using TopmostEventsMaker = std::function<std::unique_ptr<TopmostEvents>()>;

}  // namespace qm
