/*
 * Cuts an X11 window to a list of boxes, or gives it back its full rectangle. shape_window first
 * leaves early where shaping does not apply, then sends one shape request inside a GDK error trap.
 * The two helpers fit the program's int values into the 16-bit fields of an XRectangle.
 */
#include "platform/linux/shell/window_shape.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <limits>

// After the program's headers: Xlib's macros would clash with their names. Xlib's `Status` is
// a macro for int; the program's own Status is meant below.
#include <X11/extensions/shape.h>
#undef Status

namespace qm::gtk {
namespace {

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
short to_coordinate(int value) {
  return static_cast<short>(
      std::clamp<int>(value, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
}

unsigned short to_extent(int value) {
  return static_cast<unsigned short>(
      std::clamp<int>(value, 0, std::numeric_limits<unsigned short>::max()));
}

}  // namespace

Status shape_window(GtkWidget* window, const std::vector<Rect>& boxes) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr) return fail("The window is not shown yet, so it cannot be shaped.");
  if (!GDK_IS_X11_WINDOW(gdk_window)) return {};
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  int event_base = 0;
  int error_base = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) return {};
  const ::Window xid = gdk_x11_window_get_xid(gdk_window);

  // X errors arrive later than the call that caused them, and outside a trap GDK's handler ends
  // the program. Each push needs its pop, which also waits for pending errors.
  gdk_x11_display_error_trap_push(gdk_display);
  if (boxes.empty() || gdk_screen_is_composited(gdk_window_get_screen(gdk_window))) {
    // Setting the mask None removes the shape.
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> rectangles;
    rectangles.reserve(boxes.size());
    for (const auto& box : boxes) {
      rectangles.push_back(XRectangle{to_coordinate(box.x), to_coordinate(box.y),
                                      to_extent(box.width), to_extent(box.height)});
    }
    // Unsorted promises the server nothing about the order of the boxes.
    XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
  }
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    return fail("The window's shape could not be set.");
  }
  return {};
}

}  // namespace qm::gtk
