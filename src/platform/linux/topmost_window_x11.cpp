// The keeper's window facts and placements over Xlib and the EWMH hints of the window manager,
// and its thread: a plain 250 ms beat (X11 has no counterpart of the foreground WinEvents).
//
// The always-on-top mark is _NET_WM_STATE_ABOVE; the z-order is _NET_CLIENT_LIST_STACKING, which
// only a window manager publishes (without one no window stands above the bar).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "platform/topmost_window.h"

// Last: Xlib defines macros (Status, None, Bool) that would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm {
namespace {

constexpr auto kTick = std::chrono::milliseconds(250);
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

// Xlib reports protocol errors through one process-wide handler. Ours takes the errors of its own
// connection and passes every other one to the handler it replaced (the GUI toolkit's).
std::atomic<Display*> g_display{nullptr};
std::atomic<bool> g_error_seen{false};
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  if (display == g_display.load()) {
    g_error_seen.store(true);
    return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

class X11TopmostWindows final : public TopmostWindows {
 public:
  X11TopmostWindows() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    g_display.store(display_);
    g_previous_handler = XSetErrorHandler(on_x_error);
    wm_state_ = XInternAtom(display_, "WM_STATE", False);
    net_wm_state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    net_wm_state_above_ = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
    net_wm_state_hidden_ = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
    net_wm_user_time_ = XInternAtom(display_, "_NET_WM_USER_TIME", False);
    net_client_list_stacking_ = XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False);
  }
  // The connection stays open until the process ends: the keeper's thread may still use it.

  bool is_window(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    return attributes(window).has_value();
  }
  bool is_visible(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto found = attributes(window);
    return found && found->map_state == IsViewable;
  }
  bool is_minimized(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto wm_state = cardinals(window, wm_state_, wm_state_);
    if (!wm_state.empty() && wm_state.front() == IconicState) return true;
    return contains(cardinals(window, net_wm_state_, XA_ATOM), net_wm_state_hidden_);
  }
  bool has_topmost_style(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    return contains(cardinals(window, net_wm_state_, XA_ATOM), net_wm_state_above_);
  }
  NativeWindow window_above(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) return 0;
    // Bottom to top.
    const auto stacking =
        cardinals(DefaultRootWindow(display_), net_client_list_stacking_, XA_WINDOW);
    for (std::size_t i = 0; i + 1 < stacking.size(); ++i) {
      if (stacking[i] == window) return stacking[i + 1];
    }
    return 0;
  }
  std::uint32_t window_process_id(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto pid = cardinals(window, net_wm_pid_, XA_CARDINAL);
    return pid.empty() ? 0 : static_cast<std::uint32_t>(pid.front());
  }
  std::uint32_t current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }

  bool place_topmost(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (!change_state(window, kStateAdd)) return false;
    begin_requests();
    XRaiseWindow(display_, window);
    return end_requests();
  }
  bool place_not_topmost(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    return change_state(window, kStateRemove);
  }
  void show_no_activate(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) return;
    begin_requests();
    // A user time of 0 asks the window manager not to give the window the focus.
    const long no_time = 0;
    XChangeProperty(display_, window, net_wm_user_time_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&no_time), 1);
    XMapWindow(display_, window);
    end_requests();
  }

 private:
  void begin_requests() { g_error_seen.store(false); }
  bool end_requests() {
    XSync(display_, False);
    return !g_error_seen.exchange(false);
  }

  std::optional<XWindowAttributes> attributes(NativeWindow window) {
    if (display_ == nullptr || window == 0) return std::nullopt;
    XWindowAttributes found{};
    begin_requests();
    const Status status = XGetWindowAttributes(display_, window, &found);
    if (!end_requests() || status == 0) return std::nullopt;
    return found;
  }

  // A property of 32-bit items (cardinals, atoms, windows); empty when absent or on an error.
  std::vector<unsigned long> cardinals(NativeWindow window, Atom property, Atom type) {
    std::vector<unsigned long> items;
    if (display_ == nullptr || window == 0) return items;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    begin_requests();
    const int status = XGetWindowProperty(display_, window, property, 0, 1L << 16, False, type,
                                          &actual_type, &actual_format, &count, &remaining, &data);
    const bool ok = end_requests() && status == Success;
    if (ok && data != nullptr && actual_format == 32 && actual_type == type) {
      // Xlib hands 32-bit items back as longs.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
  }

  static bool contains(const std::vector<unsigned long>& items, Atom atom) {
    for (const auto item : items) {
      if (item == atom) return true;
    }
    return false;
  }

  bool change_state(NativeWindow window, long action) {
    if (display_ == nullptr || window == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = net_wm_state_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(net_wm_state_above_);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = kSourceApplication;
    begin_requests();
    XWindowAttributes found{};
    const Status exists = XGetWindowAttributes(display_, window, &found);
    const Status sent = XSendEvent(display_, DefaultRootWindow(display_), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return end_requests() && exists != 0 && sent != 0;
  }

  std::mutex mutex_;
  Display* display_ = nullptr;
  Atom wm_state_ = None;
  Atom net_wm_state_ = None;
  Atom net_wm_state_above_ = None;
  Atom net_wm_state_hidden_ = None;
  Atom net_wm_pid_ = None;
  Atom net_wm_user_time_ = None;
  Atom net_client_list_stacking_ = None;
};

}  // namespace

TopmostWindows& system_topmost_windows() {
  // Made once and kept until the process ends, so the keeper's thread never outlives it.
  static X11TopmostWindows& windows = *std::make_unique<X11TopmostWindows>().release();
  return windows;
}

bool start_topmost_thread(TopmostThreadCallbacks callbacks) {
  try {
    std::thread([callbacks = std::move(callbacks)] {
      name_current_thread("quillomead-topmost");
      if (callbacks.on_start) callbacks.on_start();
      for (;;) {
        std::this_thread::sleep_for(kTick);
        if (callbacks.on_tick) callbacks.on_tick();
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace qm
