// The X connection of the desktop and the keeper sees the errors of its requests in a process
// where GTK runs: gtk_init replaces the process-wide Xlib error handler with its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "platform/topmost_window.h"
#include "support/test_display.h"
// Xlib's macros last.
#include <X11/Xlib.h>

namespace qm {
namespace {

TEST(X11ErrorsUnderGtk, RequestsOnGoneOrHiddenWindowsFail) {
  if (std::getenv("DISPLAY") == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
  // As the program does: the desktop and the keeper first, then the toolkit.
  const auto desktop = open_system_desktop();
  const DesktopServices services = desktop->services();
  if (dynamic_cast<NoDesktop*>(services.windows) != nullptr)
    QM_SKIP_WITHOUT_DISPLAY("no usable display");
  TopmostWindows& keeper = system_topmost_windows();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // shown at once, whatever manages windows
  const auto make = [&] {
    return XCreateWindow(display, root, 0, 0, 50, 20, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect, &attributes);
  };
  const ::Window shown = make();
  const ::Window hidden = make();
  const ::Window gone = make();
  XMapWindow(display, shown);
  XMapWindow(display, gone);
  XSync(display, False);
  ASSERT_TRUE(services.windows->is_window(gone));
  XDestroyWindow(display, gone);
  XSync(display, False);

  EXPECT_FALSE(services.actions->set_foreground(gone));
  EXPECT_FALSE(keeper.place_topmost(gone));
  EXPECT_FALSE(services.windows->is_window(gone));
  // The server refuses the focus for a window that is not shown: only the error tells.
  EXPECT_FALSE(services.actions->set_foreground(hidden));
  EXPECT_TRUE(services.actions->set_foreground(shown));
  EXPECT_TRUE(keeper.place_topmost(shown));

  XDestroyWindow(display, shown);
  XDestroyWindow(display, hidden);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace qm
