/*
 * Owns one Xlib display and reads window properties from it as numbers or UTF-8 text. A
 * process-wide error handler counts this display's errors, so a caller takes error_mark(), sends
 * requests and then asks errors_since(). The handler's state is global and describes one
 * connection at a time. The property readers, atom() and errors_since() take no lock, so threads
 * sharing the connection must hold mutex() around them.
 */
#include "platform/linux/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace qm::x11 {
namespace {

// Errors on our connection are counted, never fatal; others go to the handler that was there.
std::atomic<Display*> g_display{nullptr};
std::atomic<unsigned long> g_errors{0};
XErrorHandler g_previous = nullptr;

}  // namespace

int Connection::on_error(Display* display, XErrorEvent* event) {
  if (display == g_display.load()) {
    g_errors.fetch_add(1);
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

std::unique_ptr<Connection> Connection::open() {
  // The static runs this once, before the display is opened, as Xlib requires for a display used
  // by several threads.
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  // Set before the handler is installed, so the handler can tell this display's errors from the
  // start.
  g_display = display;
  g_previous = XSetErrorHandler(&Connection::on_error);
}

Connection::~Connection() {
  std::lock_guard lock(mutex_);
  XSetErrorHandler(g_previous);
  g_display = nullptr;
  XCloseDisplay(display_);
}

Atom Connection::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

bool Connection::has_xtest() {
  // The mutex is not recursive, so a caller must not already hold it.
  std::lock_guard lock(mutex_);
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
}

unsigned long Connection::error_mark() const {
  return g_errors.load();
}

bool Connection::errors_since(unsigned long mark) {
  // Errors arrive asynchronously; the round trip brings in those of all earlier requests. With a
  // mark of 3, one failed request makes the count 4 and the result true.
  XSync(display_, False);
  return g_errors.load() != mark;
}

std::vector<unsigned long> Connection::cardinals(::Window window, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // The length is in 32-bit units, so at most 65536 items are read; a longer property is cut
  // there.
  if (XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && actual == type && format == 32) {
    // Xlib returns format 32 items as longs, even where a long has 64 bits.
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
        // Latin-1 bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    result = utf8;
  } else {
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted but still comes with a list,
    // so only negative results are failures.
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
