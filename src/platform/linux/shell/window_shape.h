// The shape of a window on an X screen without a compositor. There the transparent parts of a
// window are drawn opaque (black), so the window is cut to the boxes the page draws. Kept apart:
// Xlib's macros clash with the program's names.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "common/result.h"
#include "platform/shell.h"

namespace qm::gtk {

// Shapes the shown `window` to `boxes` (physical pixels from its top-left corner) where its
// screen is not composited; no boxes, or a composited screen, give the window its whole
// rectangle back. Other display servers are left as they are.
Status shape_window(GtkWidget* window, const std::vector<Rect>& boxes);

}  // namespace qm::gtk
