#include "platform/linux/desktop/desktop_watch.h"

#include <vector>

namespace qm::x11 {
namespace {

// A window's own changes, and the keyboard focus coming into it or leaving it (also from or to a
// window inside it); on the root window also its children made, destroyed, mapped, unmapped,
// reparented and restacked, and the focus going to or from the root or none.
constexpr long kWindowEvents = PropertyChangeMask | StructureNotifyMask | FocusChangeMask;
constexpr long kRootEvents = PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask;

}  // namespace

std::unique_ptr<DesktopWatch> DesktopWatch::open() {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  return std::unique_ptr<DesktopWatch>(new DesktopWatch(std::move(connection)));
}

DesktopWatch::DesktopWatch(std::unique_ptr<Connection> connection) : c_(std::move(connection)) {
  std::lock_guard lock(c_->mutex());
  XSelectInput(c_->display(), c_->root(), kRootEvents);
  XSync(c_->display(), False);
}

void DesktopWatch::take_events() {
  // XPending reads what has arrived without waiting for the server.
  while (XPending(c_->display()) > 0) {
    XEvent event;
    XNextEvent(c_->display(), &event);
    // Messages sent to the window manager through the root window change nothing by themselves.
    if (event.type == ClientMessage) continue;
    ++changes_;
    if (event.type == DestroyNotify) watched_.erase(event.xdestroywindow.window);
  }
}

std::uint64_t DesktopWatch::changes() {
  std::lock_guard lock(c_->mutex());
  // A round trip first: the server sends the events of every change it made before it answers,
  // so the count then holds every change made before this call, also those whose events were
  // still on their way. Without it, an answer kept in memory could lag a change another program
  // has just made, such as the focus moving to another window.
  XSync(c_->display(), False);
  take_events();
  return changes_;
}

std::uint64_t DesktopWatch::changes_arrived() {
  std::lock_guard lock(c_->mutex());
  take_events();
  return changes_;
}

bool DesktopWatch::watches(::Window window) {
  std::lock_guard lock(c_->mutex());
  return window == c_->root() || watched_.contains(window);
}

void DesktopWatch::watch(std::span<const ::Window> windows) {
  std::lock_guard lock(c_->mutex());
  std::vector<::Window> added;
  const unsigned long first = c_->next_request();
  for (const ::Window window : windows) {
    if (window == c_->root() || !watched_.insert(window).second) continue;
    XSelectInput(c_->display(), window, kWindowEvents);
    added.push_back(window);
  }
  if (added.empty()) return;
  // In force at the server before the caller reads the windows' facts over its own connection.
  // A window that was gone already refused the request: the whole batch is watched again at the
  // next walk, which the moved count asks for.
  if (c_->failed_since(first)) {
    for (const ::Window window : added) watched_.erase(window);
    ++changes_;
  }
}

}  // namespace qm::x11
