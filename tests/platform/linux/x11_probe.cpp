/*
 * Looks at the windows on the X display from outside the program that owns them, and can ask one
 * of them to close. Each public call opens a connection of its own and closes it on return, so no
 * state is carried from one call to the next except the error handler, which stays installed for
 * the process. If the display cannot be opened, the list comes back empty and the close request
 * does nothing.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace qm::test {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// Other programs' windows come and go while they are looked at: such errors are not the test's.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

DisplayPtr open_display() {
  // Xlib's default handler ends the process on an error such as BadWindow, which a window closed
  // between two requests would cause. The handler counts for every connection in the process.
  XSetErrorHandler(&ignore_error);
  return DisplayPtr(XOpenDisplay(nullptr), &XCloseDisplay);
}

std::vector<unsigned long> property_items(Display* display, Window window, const char* name,
                                          Atom type) {
  std::vector<unsigned long> out;
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // With True the atom is looked up but not created. If no client has ever named it, no window can
  // have the property, and the result is empty.
  const Atom property = XInternAtom(display, name, True);
  if (property == 0) return out;
  if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actual_type, &format,
                         &count, &remaining, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace

// Goes through the direct children of the root window only, so a window that a window manager has
// placed inside a frame is not found. Windows without _NET_WM_PID are passed over, as are those
// that are not viewable.
std::vector<SeenWindow> shown_windows_of(pid_t pid) {
  std::vector<SeenWindow> out;
  const auto display = open_display();
  if (!display) return out;
  Display* d = display.get();
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return out;
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", True);
  for (unsigned int i = 0; i < count; ++i) {
    const Window window = children[i];
    const auto pids = property_items(d, window, "_NET_WM_PID", XA_CARDINAL);
    if (pids.empty() || static_cast<pid_t>(pids[0]) != pid) continue;
    XWindowAttributes attributes{};
    // The window may have gone since the tree was read. It is then left out and the rest are still
    // looked at.
    if (XGetWindowAttributes(d, window, &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    SeenWindow seen;
    seen.id = window;
    seen.width = attributes.width;
    seen.height = attributes.height;
    seen.depth = attributes.depth;
    seen.viewable = true;
    char* name = nullptr;
    if (XFetchName(d, window, &name) != 0 && name != nullptr) {
      seen.name = name;
      XFree(name);
    }
    // The type of this property is the atom of its own name, so the same atom serves as the type
    // to ask for. It is 0 when no client has named it yet.
    if (motif != 0) {
      for (const auto item : property_items(d, window, "_MOTIF_WM_HINTS", motif)) {
        seen.motif_hints.push_back(static_cast<long>(item));
      }
    }
    for (const auto atom : property_items(d, window, "_NET_WM_STATE", XA_ATOM)) {
      if (char* atom_name = XGetAtomName(d, atom)) {
        seen.net_wm_state.emplace_back(atom_name);
        XFree(atom_name);
      }
    }
    out.push_back(std::move(seen));
  }
  if (children != nullptr) XFree(children);
  return out;
}

void request_close(unsigned long window) {
  const auto display = open_display();
  if (!display) return;
  Display* d = display.get();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // That program decides what to do, so the window may still be there when this returns.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace qm::test
