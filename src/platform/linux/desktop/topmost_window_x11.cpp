// The keeper's window facts and placements over the process's X connection and the EWMH hints of
// the window manager, and its events: a plain 250 ms beat (X11 has no counterpart of the
// foreground WinEvents).
//
// The always-on-top mark is _NET_WM_STATE_ABOVE; the z-order is _NET_CLIENT_LIST_STACKING, which
// only a window manager publishes (without one no window stands above the bar).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/topmost_window.h"
// Last: Xlib defines macros (Status, None, Bool) that would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/linux/desktop/x11_connection.h"

namespace qm {
namespace {

constexpr auto kTick = std::chrono::milliseconds(250);
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

class X11TopmostWindows final : public TopmostWindows {
 public:
  explicit X11TopmostWindows(std::shared_ptr<x11::Connection> connection)
      : c_(std::move(connection)) {
    if (!c_) return;
    std::lock_guard lock(c_->mutex());
    net_wm_state_ = c_->atom("_NET_WM_STATE");
    net_wm_state_above_ = c_->atom("_NET_WM_STATE_ABOVE");
    net_wm_user_time_ = c_->atom("_NET_WM_USER_TIME");
    net_client_list_stacking_ = c_->atom("_NET_CLIENT_LIST_STACKING");
  }

  bool is_mapped(WindowHandle window) override {
    if (!c_) return false;
    std::lock_guard lock(c_->mutex());
    const auto found = c_->attributes(window);
    return found && found->map_state == IsViewable;
  }
  bool has_topmost_style(WindowHandle window) override {
    if (!c_) return false;
    std::lock_guard lock(c_->mutex());
    return contains(c_->cardinals(window, net_wm_state_, XA_ATOM), net_wm_state_above_);
  }
  WindowHandle window_above(WindowHandle window) override {
    if (!c_) return 0;
    std::lock_guard lock(c_->mutex());
    // Bottom to top.
    const auto stacking = c_->cardinals(c_->root(), net_client_list_stacking_, XA_WINDOW);
    for (std::size_t i = 0; i + 1 < stacking.size(); ++i) {
      if (stacking[i] == window) return stacking[i + 1];
    }
    return 0;
  }
  bool place_topmost(WindowHandle window) override {
    if (!c_) return false;
    std::lock_guard lock(c_->mutex());
    if (!change_state(window, kStateAdd)) return false;
    const unsigned long first = c_->next_request();
    XRaiseWindow(c_->display(), window);
    return !c_->failed_since(first);
  }
  bool place_not_topmost(WindowHandle window) override {
    if (!c_) return false;
    std::lock_guard lock(c_->mutex());
    return change_state(window, kStateRemove);
  }
  void show_no_activate(WindowHandle window) override {
    if (!c_ || window == 0) return;
    std::lock_guard lock(c_->mutex());
    const unsigned long first = c_->next_request();
    // A user time of 0 asks the window manager not to give the window the focus.
    const long no_time = 0;
    XChangeProperty(c_->display(), window, net_wm_user_time_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&no_time), 1);
    XMapWindow(c_->display(), window);
    (void)c_->failed_since(first);
  }

 private:
  static bool contains(const std::vector<unsigned long>& items, Atom atom) {
    for (const auto item : items) {
      if (item == atom) return true;
    }
    return false;
  }

  // Asks the window manager to add or remove the above state. The message names the window
  // without the server checking it, so the window's existence is checked first.
  bool change_state(WindowHandle window, long action) {
    if (!c_->attributes(window)) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = net_wm_state_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(net_wm_state_above_);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = kSourceApplication;
    const unsigned long first = c_->next_request();
    const Status sent = XSendEvent(c_->display(), c_->root(), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return !c_->failed_since(first) && sent != 0;
  }

  std::shared_ptr<x11::Connection> c_;
  Atom net_wm_state_ = None;
  Atom net_wm_state_above_ = None;
  Atom net_wm_user_time_ = None;
  Atom net_client_list_stacking_ = None;
};

// The beat alone: a wait of 250 ms that stop() cuts short.
class X11TopmostEvents final : public TopmostEvents {
 public:
  void run(TopmostEventHandler& handler) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto deadline = std::chrono::steady_clock::now() + kTick;
      while (!stopped_ && std::chrono::steady_clock::now() < deadline) {
        woken_.wait_until(lock, deadline);
      }
      if (stopped_) return;
      lock.unlock();
      handler.on_tick();
      lock.lock();
    }
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

}  // namespace

TopmostWindows& system_topmost_windows() {
  // Made once and kept until the process ends. It shares the desktop's connection.
  static X11TopmostWindows& windows =
      *std::make_unique<X11TopmostWindows>(x11::Connection::shared()).release();
  return windows;
}

std::unique_ptr<TopmostEvents> system_topmost_events() {
  return std::make_unique<X11TopmostEvents>();
}

}  // namespace qm
