// The desktop as the talk key, focus tracking and typing see it: top-level windows and their
// facts, the front window, the z-order, and the few actions that move the keyboard focus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A window: an opaque, pointer-sized handle (HWND on Windows, the X11 window id on Linux); 0 is
// no window.
using WindowHandle = std::uintptr_t;
using ProcessId = std::uint32_t;  // 0: unknown

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;

  // The window in front (it has the keyboard focus of the desktop); 0 when none is.
  virtual WindowHandle foreground_window() = 0;
  // The process that owns the window; 0 when it cannot be told.
  virtual ProcessId window_process_id(WindowHandle window) = 0;
  // The window's class name and title as the system keeps them (UTF-16 units, possibly holding
  // unpaired surrogates); empty when they cannot be read.
  virtual std::u16string class_name(WindowHandle window) = 0;
  virtual std::u16string title(WindowHandle window) = 0;

  virtual bool is_window(WindowHandle window) = 0;
  // A minimised window counts as visible.
  virtual bool is_visible(WindowHandle window) = 0;
  virtual bool is_minimized(WindowHandle window) = 0;
  // Whether `window` is a descendant of `parent`.
  virtual bool is_child(WindowHandle parent, WindowHandle window) = 0;
  // The window that has the keyboard focus in the input context that owns `window` (on Windows,
  // the focus of the window's GUI thread); 0 when none, or when it cannot be read.
  virtual WindowHandle thread_focus(WindowHandle window) = 0;

  // Facts read only when choosing a window from the z-order.
  // Hidden from view by the system although shown (DWM cloaking); false when it cannot be read.
  virtual bool is_cloaked(WindowHandle window) = 0;
  // A window that does not take the focus, a tool window, or an always-on-top window.
  virtual bool has_passive_style(WindowHandle window) = 0;
  // The top-level window at the top of the z-order, and the next one down; 0 at the end.
  virtual WindowHandle top_window() = 0;
  virtual WindowHandle window_below(WindowHandle window) = 0;
  // A count that moves whenever something a z-order walk reads may have changed (a window made,
  // destroyed, shown, hidden or restacked, or one of its facts changed) since the walk; nullopt
  // when the system does not tell, and then every walk reads the desktop afresh.
  virtual std::optional<std::uint64_t> change_count() { return std::nullopt; }
  // These queries for a periodic beat that looks again a beat later: a fact kept in memory may be
  // answered without a round trip to the system, so a change the system has not told this
  // process of yet shows at the next beat. Never for a decision about typing or the focus.
  virtual WindowQueries& for_periodic_beat() { return *this; }

  // Every top-level window, front first, taken at once (EnumWindows on Windows), so that a window
  // moving meanwhile is neither missed nor listed twice. Here by walking down the z-order, for a
  // system whose walk is itself a snapshot; at most kMostWindows windows.
  static constexpr std::size_t kMostWindows = 100000;
  virtual std::vector<WindowHandle> top_level_windows() {
    std::vector<WindowHandle> windows;
    for (WindowHandle window = top_window(); window != 0 && windows.size() < kMostWindows;
         window = window_below(window)) {
      windows.push_back(window);
    }
    return windows;
  }
};

class WindowActions {
 public:
  virtual ~WindowActions() = default;

  // Asks the system to bring the window to the front; false when it refused at once.
  virtual bool set_foreground(WindowHandle window) = 0;
  // The second try when the first was refused: with the calling thread's input attached to the
  // thread of the window in front, raise the window and ask again. Outcomes are not reported.
  virtual void force_foreground(WindowHandle window) = 0;
  // Restores a minimised window.
  virtual void restore(WindowHandle window) = 0;
  // Gives `control` (a child of `window`) the keyboard focus, from the input context that owns
  // `window`. The outcome is not reported.
  virtual void focus_control(WindowHandle window, WindowHandle control) = 0;
};

}  // namespace qm
