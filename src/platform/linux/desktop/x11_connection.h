// One Xlib connection per process for the X11 desktop's queries, actions and keyboard and the
// keep-on-top keeper, used by one thread at a time (its mutex).
//
// Protocol errors on this connection never reach the process-wide Xlib error handler (which GTK
// replaces with its own): the connection takes them itself, so a request is checked the same way
// whether or not a toolkit runs in the process.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm::x11 {

class Connection {
 public:
  // The process's connection to the display that DISPLAY names, opened when no one holds it
  // yet; nullptr when there is no display.
  static std::shared_ptr<Connection> shared();
  // A connection of its own; nullptr when there is no display.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  ::Window root() const { return root_; }
  std::mutex& mutex() { return mutex_; }
  Atom atom(const char* name);
  // Whether the server takes synthetic key presses (the XTest extension).
  bool has_xtest();

  // Checking requests, with the mutex held: take `next_request()` before sending them, then
  // `failed_since(first)` waits for the server (XSync) and tells whether it reported an error
  // for any of them.
  unsigned long next_request() const;
  bool failed_since(unsigned long first);

  // Properties; empty or nullopt when missing, of another format, or on an error.
  std::vector<unsigned long> cardinals(::Window window, Atom property, Atom type);
  std::optional<std::string> text(::Window window, Atom property);
  // The window's attributes; nullopt when it does not exist.
  std::optional<XWindowAttributes> attributes(::Window window);
  // The window's parent; None for the root, or when the window does not exist.
  ::Window parent_of(::Window window);

 private:
  explicit Connection(Display* display);
  friend struct ErrorRoute;

  Display* display_;
  ::Window root_;
  std::mutex mutex_;
  // Serial number of the last request the server refused (0: none yet).
  std::atomic<unsigned long> last_error_{0};
};

}  // namespace qm::x11
