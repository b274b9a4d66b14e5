// One Xlib connection shared by the X11 desktop's queries, actions and keyboard, one thread at a
// time.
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
  // Opens the display that DISPLAY names; nullptr when there is none.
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

  // Runs after a request: whether the server reported an error for anything sent since `mark`.
  unsigned long error_mark() const;
  bool errors_since(unsigned long mark);

  // Properties; empty or nullopt when missing or of another format.
  std::vector<unsigned long> cardinals(::Window window, Atom property, Atom type);
  std::optional<std::string> text(::Window window, Atom property);

 private:
  explicit Connection(Display* display);
  static int on_error(Display* display, XErrorEvent* event);

  Display* display_;
  ::Window root_;
  std::mutex mutex_;
};

}  // namespace qm::x11
