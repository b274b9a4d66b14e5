/*
 * Opens X displays and wraps their requests so that a caller can learn whether the server refused
 * one. A refusal travels from Xlib to ErrorRoute, which stores its serial number in the
 * connection's last_error_; failed_since then compares that with the number next_request gave.
 * has_xtest and the destructor lock mutex_ themselves, so they must be called without it, while
 * the other requests leave the locking to the caller.
 */
#include "platform/linux/desktop/x11_connection.h"

#include <algorithm>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// Xlib's header for extensions, for XESetWireToError; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qm::x11 {

// Xlib hands every error it reads to the display's wire-to-error hooks before the process-wide
// handler; a hook that answers False ends the error there. Ours notes the serial number of the
// refused request on the connection the display belongs to.
struct ErrorRoute {
  // Separate from the connection's own mutex: on_error runs inside Xlib calls made while that one
  // is held, and locking it again would deadlock.
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::pair<Display*, Connection*>>& routes() {
    static std::vector<std::pair<Display*, Connection*>> list;
    return list;
  }
  static void add(Connection& connection) {
    {
      std::lock_guard lock(mutex());
      routes().emplace_back(connection.display_, &connection);
    }
    // The route is listed before the hooks are set, so a hook can find its connection. Error codes
    // are one byte and 0 means success, hence 1 to 255.
    for (int code = 1; code < 256; ++code) {
      XESetWireToError(connection.display_, code, &ErrorRoute::on_error);
    }
  }
  static void remove(const Connection& connection) {
    std::lock_guard lock(mutex());
    std::erase_if(routes(), [&](const auto& route) { return route.second == &connection; });
  }
  static Bool on_error(Display* display, XErrorEvent* error, xError*) {
    std::lock_guard lock(mutex());
    for (const auto& [routed, connection] : routes()) {
      if (routed != display) continue;
      // Only ever raises the stored serial: with 42 stored, an error for request 40 changes
      // nothing and one for 45 stores 45. A failed exchange reloads seen and tries again.
      unsigned long seen = connection->last_error_.load();
      while (seen < error->serial &&
             !connection->last_error_.compare_exchange_weak(seen, error->serial)) {
      }
      return False;
    }
    return True;
  }
};

std::shared_ptr<Connection> Connection::shared() {
  static std::mutex lock;
  // Weak, so the display closes with its last holder and a later call opens a new one. The lock
  // spans open(), which keeps two threads from opening one each.
  static std::weak_ptr<Connection> current;
  std::lock_guard guard(lock);
  if (auto held = current.lock()) return held;
  std::shared_ptr<Connection> opened = open();
  current = opened;
  return opened;
}

std::unique_ptr<Connection> Connection::open() {
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  ErrorRoute::add(*this);
}

Connection::~Connection() {
  std::lock_guard lock(mutex_);
  // Closing still sends queued requests and can read errors for them, so the route is removed only
  // afterwards.
  XCloseDisplay(display_);
  ErrorRoute::remove(*this);
}

Atom Connection::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

bool Connection::has_xtest() {
  std::lock_guard lock(mutex_);
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
}

unsigned long Connection::next_request() const {
  return NextRequest(display_);
}

bool Connection::failed_since(unsigned long first) {
  XSync(display_, False);
  // With first = 100, a refusal of request 101 counts and an older one of 99 does not. The mutex
  // must stay held since next_request, or another thread's refusal would count too.
  return last_error_.load() >= first;
}

std::optional<XWindowAttributes> Connection::attributes(::Window window) {
  if (window == None) return std::nullopt;
  XWindowAttributes found{};
  // The call waits for the server's answers, so a refusal shows in its status without a second
  // round trip (the refusal itself goes to the connection's hook).
  if (XGetWindowAttributes(display_, window, &found) == 0) return std::nullopt;
  return found;
}

::Window Connection::parent_of(::Window window) {
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return None;
  // Xlib allocates the list of children even though only the parent is wanted.
  if (children != nullptr) XFree(children);
  return parent;
}

std::vector<unsigned long> Connection::cardinals(::Window window, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (window == None) return values;
  if (XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && actual == type && format == 32) {
    // Xlib delivers 32-bit items as C longs, 8 bytes each on 64-bit Linux, so count is in items,
    // not bytes.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}
std::optional<std::string> Connection::text(::Window window, Atom property) {
  XTextProperty value{};
  if (XGetTextProperty(display_, window, &value, property) == 0 || value.value == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  const auto* bytes = reinterpret_cast<const char*>(value.value);
  if (value.format == 8 && value.encoding == atom("UTF8_STRING")) {
    result = std::string(bytes, value.nitems);
  } else if (value.format == 8 && value.encoding == XA_STRING) {
    std::string utf8;  // ISO 8859-1
    for (unsigned long i = 0; i < value.nitems; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else {
        // Latin-1 codes from 0x80 up take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    result = utf8;
  } else {
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, and the text is still used;
    // negative values are errors.
    if (Xutf8TextPropertyToTextList(display_, &value, &list, &count) >= Success &&
        list != nullptr) {
      std::string joined;
      for (int i = 0; i < count; ++i) joined += list[i];
      result = joined;
      XFreeStringList(list);
    }
  }
  XFree(value.value);
  return result;
}

}  // namespace qm::x11
