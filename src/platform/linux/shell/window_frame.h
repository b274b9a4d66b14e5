// What the window manager is asked to offer for a window: its buttons (minimize, maximize) and
// the dark variant of its frame.
#pragma once

#include <gtk/gtk.h>

#include "platform/shell.h"

namespace qm::gtk {

// The window functions (_MOTIF_WM_HINTS) of a window that leaves out minimizing or maximizing;
// none when the definition keeps every button (the window manager's defaults stay).
std::optional<GdkWMFunction> window_functions(const WindowDefinition& definition);

// Asks for the definition's buttons and theme on the realized `window`. A dark theme is asked
// for through _GTK_THEME_VARIANT on X11; window managers that do not read it keep their frame.
void apply_window_frame(GtkWidget* window, const WindowDefinition& definition);

}  // namespace qm::gtk
