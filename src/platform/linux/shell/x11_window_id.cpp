/*
 * Reads the X11 id of a GDK window, with nullopt for a null window too.
 */
#include "platform/linux/shell/x11_window_id.h"

#include <gdk/gdkx.h>

namespace qm::gtk {

std::optional<WindowHandle> x11_window_id(GdkWindow* window) {
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  return static_cast<WindowHandle>(gdk_x11_window_get_xid(window));
}

}  // namespace qm::gtk
