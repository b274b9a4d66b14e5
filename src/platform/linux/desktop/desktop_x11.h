// The desktop of an X11 display: top-level windows are the windows a window manager manages (or,
// with none running, the children of the root window); the window in front is _NET_ACTIVE_WINDOW
// where a window manager sets it, otherwise the top-level window that holds the input focus.
#pragma once

#include <chrono>
#include <vector>

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/linux/desktop/x11_connection.h"

namespace qm::x11 {

class X11Desktop final : public WindowQueries, public WindowActions, public KeyStates {
 public:
  explicit X11Desktop(Connection& connection) : c_(connection) {}

  WindowHandle foreground_window() override;
  ProcessId window_process_id(WindowHandle window) override;
  std::u16string class_name(WindowHandle window) override;
  std::u16string title(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_minimized(WindowHandle window) override;
  bool is_child(WindowHandle parent, WindowHandle window) override;
  WindowHandle thread_focus(WindowHandle window) override;
  bool is_cloaked(WindowHandle window) override;
  bool has_passive_style(WindowHandle window) override;
  WindowHandle top_window() override;
  WindowHandle window_below(WindowHandle window) override;

  bool set_foreground(WindowHandle window) override;
  void force_foreground(WindowHandle window) override;
  void restore(WindowHandle window) override;
  void focus_control(WindowHandle window, WindowHandle control) override;

  bool is_down(InputKey key) override;

 private:
  bool window_manager_active();
  ::Window toplevel_of(::Window window);
  ::Window client_below(::Window frame, int depth);
  bool has_wm_state(::Window window);
  long wm_state(::Window window);
  bool has_net_state(::Window window, const char* state);
  bool activate(::Window window);
  std::vector<::Window> stacking();  // bottom to top

  Connection& c_;
  std::vector<::Window> stacking_cache_;
  std::chrono::steady_clock::time_point wm_checked_{};
  bool wm_active_ = false;
  // The top-level window of the last focus window, found then.
  static constexpr std::chrono::milliseconds kTopKept{1000};
  ::Window focus_of_top_ = None;
  ::Window top_of_focus_ = None;
  std::chrono::steady_clock::time_point top_found_{};
};

}  // namespace qm::x11
