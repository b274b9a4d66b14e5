/*
 * Turns a window definition into requests to the window manager, for the functions it offers and
 * for a dark frame.
 */
#include "platform/linux/shell/window_frame.h"

#include <gdk/gdkx.h>

namespace qm::gtk {

std::optional<GdkWMFunction> window_functions(const WindowDefinition& definition) {
  if (definition.minimizable && definition.maximizable) return std::nullopt;
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (definition.resizable) functions |= GDK_FUNC_RESIZE;
  if (definition.minimizable) functions |= GDK_FUNC_MINIMIZE;
  // Maximizing changes the size, so a window of fixed size is not offered it even when the
  // definition allows it.
  if (definition.resizable && definition.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  return static_cast<GdkWMFunction>(functions);
}

void apply_window_frame(GtkWidget* window, const WindowDefinition& definition) {
  // Realizing creates the GDK window, which a widget that was never shown may lack; both hints are
  // set on it.
  gtk_widget_realize(window);
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr) return;
  if (const auto functions = window_functions(definition)) {
    gdk_window_set_functions(native, *functions);
  }
  if (definition.theme == WindowTheme::Dark && GDK_IS_X11_WINDOW(native)) {
    gdk_x11_window_set_theme_variant(native, const_cast<char*>("dark"));
  }
}

}  // namespace qm::gtk
