// The X11 window id behind a GDK window. Kept apart: Xlib's macros clash with the program's names.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

#include "platform/desktop.h"

namespace qm::gtk {

// nullopt when the window is not an X11 window.
std::optional<WindowHandle> x11_window_id(GdkWindow* window);

}  // namespace qm::gtk
