// Tells when the desktop changed in a way a walk over its top-level windows would see, from the
// events of a connection of its own: the root window's properties and its children coming,
// going, showing, hiding and restacking, and the properties, showing, hiding, end and keyboard
// focus of every window it was asked to watch. Reading the count costs one round trip to the
// server, fewer than a walk or most facts, so a caller that polls can skip a walk while nothing
// changed, and a fact kept since the count last moved is as fresh as one read from the server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>

#include "platform/linux/desktop/x11_connection.h"

namespace qm::x11 {

class DesktopWatch {
 public:
  // nullptr when the display cannot be opened.
  static std::unique_ptr<DesktopWatch> open();

  // The count of the changes seen so far (every event this connection has received), including
  // every change the server made before the call.
  std::uint64_t changes();
  // The count of the changes whose events have reached this process, without waiting for the
  // server: a moment behind `changes()`, for a caller that looks again soon anyway.
  std::uint64_t changes_arrived();
  // Watches these windows as well, from the moment this returns: a later change of theirs moves
  // the count (so their facts are read after this call). Windows already watched cost nothing.
  void watch(std::span<const ::Window> windows);
  // Whether a change of the window's facts moves the count (always for the root window).
  bool watches(::Window window);

 private:
  explicit DesktopWatch(std::unique_ptr<Connection> connection);
  void take_events();

  std::unique_ptr<Connection> c_;
  std::uint64_t changes_ = 0;
  std::unordered_set<::Window> watched_;
};

}  // namespace qm::x11
