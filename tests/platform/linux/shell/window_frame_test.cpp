// The buttons and the frame's theme that a window asks the window manager for, as another X
// client reads them from the window: _MOTIF_WM_HINTS and _GTK_THEME_VARIANT.
#include "platform/linux/shell/window_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "updater/prompt_window.h"

// After the test framework: Xlib's macros would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace qm::gtk {
namespace {

// A nullopt from window_functions means the window asks for no particular set of buttons, and the
// first two rows show when that happens: minimizing and maximizing both stay on, whatever
// resizable says. Once either is off, the whole list has to be given. With minimizable alone off
// (true, false, true), the list is move, close, resize and maximize.
TEST(WindowFunctions, LeaveOutTheButtonsTheDefinitionTurnsOff) {
  struct Case {
    bool resizable, minimizable, maximizable;
    std::optional<int> functions;
  } const cases[] = {
      {true, true, true, std::nullopt},
      {false, true, true, std::nullopt},
      {false, false, false, GDK_FUNC_MOVE | GDK_FUNC_CLOSE},
      {true, false, true, GDK_FUNC_MOVE | GDK_FUNC_CLOSE | GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE},
      {true, true, false, GDK_FUNC_MOVE | GDK_FUNC_CLOSE | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE},
      {false, true, false, GDK_FUNC_MOVE | GDK_FUNC_CLOSE | GDK_FUNC_MINIMIZE},
  };
  for (const auto& c : cases) {
    WindowDefinition definition;
    definition.resizable = c.resizable;
    definition.minimizable = c.minimizable;
    definition.maximizable = c.maximizable;
    const auto functions = window_functions(definition);
    // The flags are turned into an optional int so that both sides have the same type. A nullopt
    // then equals only a nullopt, never an empty set of flags.
    EXPECT_EQ(functions ? std::optional<int>(*functions) : std::nullopt, c.functions)
        << c.resizable << c.minimizable << c.maximizable;
  }
}

// One property of the window as the X server holds it: its 32-bit items, or its bytes as text.
struct Property {
  // Xlib hands out items of format 32 as C longs, which take 8 bytes each on 64-bit Linux, hence
  // long and not a 32-bit type.
  std::vector<long> items;
  std::string text;
  bool present = false;
};

Property read_property(::Display* display, ::Window window, const char* name) {
  Property property;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The call also succeeds for a property the window lacks, and type None is what tells that case
  // apart. The length 64 counts 32-bit units, so at most 256 bytes are read.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      type != None) {
    property.present = true;
    if (format == 32) {
      const auto* items = reinterpret_cast<const long*>(data);
      property.items.assign(items, items + count);
    } else if (format == 8) {
      property.text.assign(reinterpret_cast<const char*>(data), count);
    }
  }
  if (data != nullptr) XFree(data);
  return property;
}

TEST(WindowFrame, TheUpdatePromptHasNoMinimizeOrMaximizeButtonAndAsksForDarkness) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ::Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

  // The window is never shown, so there is an X window to read from only if apply_window_frame has
  // realized the widget. Both properties are copied out before the widget, and its X window with
  // it, is destroyed.
  const auto read = [display](const WindowDefinition& definition) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    apply_window_frame(window, definition);
    gdk_display_sync(gdk_display_get_default());
    const ::Window id = gdk_x11_window_get_xid(gtk_widget_get_window(window));
    const auto hints = read_property(display, id, "_MOTIF_WM_HINTS");
    const auto variant = read_property(display, id, "_GTK_THEME_VARIANT");
    gtk_widget_destroy(window);
    return std::pair{hints, variant};
  };

  const auto [prompt_hints, prompt_variant] = read(updater::update_window_definition({100, 100}));
  // flags (bit 0: the functions are given), then the functions.
  ASSERT_TRUE(prompt_hints.present);
  // This stops the test before items 0 and 1 are indexed below.
  ASSERT_GE(prompt_hints.items.size(), 2u);
  EXPECT_NE(prompt_hints.items[0] & 1, 0);
  EXPECT_EQ(prompt_hints.items[1], GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  EXPECT_EQ(prompt_variant.text, "dark");

  WindowDefinition plain;
  const auto [plain_hints, plain_variant] = read(plain);
  // Any of three forms will do for a window with default settings: no property, an empty one, or
  // one whose flags leave bit 0 clear, which makes the functions item count for nothing.
  EXPECT_TRUE(!plain_hints.present || plain_hints.items.empty() || (plain_hints.items[0] & 1) == 0);
  EXPECT_FALSE(plain_variant.present);
}

}  // namespace
}  // namespace qm::gtk
