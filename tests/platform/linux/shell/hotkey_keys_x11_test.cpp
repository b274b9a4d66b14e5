// The key words of the page's hotkeys as X11 key symbols (the grammar is tested with page_host).
#include "platform/linux/shell/hotkey_keys_x11.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace qm::gtk {
namespace {

TEST(X11HotkeyKeys, ThePagesHotkeysAndTheUsualNamesOfTheirKeys) {
  struct Case {
    const char* text;
    X11Hotkey combination;
  } const cases[] = {
      {"CommandOrControl+Shift+Space", {kHotkeyControl | kHotkeyShift, XK_space}},
      {"Super+F9", {kHotkeySuper, XK_F9}},
      {"Num5", {0, XK_KP_5}},
      {"Alt+`", {kHotkeyAlt, XK_grave}},
      {"CommandOrControl+\\", {kHotkeyControl, XK_backslash}},
      {"Shift+PageDown", {kHotkeyShift, XK_Page_Down}},
      {"CommandOrControl+Alt+Shift+Super+Z", {15, XK_z}},
      {"Enter", {0, XK_Return}},
      {"ctrl+alt+K", {kHotkeyControl | kHotkeyAlt, XK_k}},
      {"Super+KeyQ", {kHotkeySuper, XK_q}},
      {"Alt+Digit7", {kHotkeyAlt, XK_7}},
      {"Ctrl+Numpad0", {kHotkeyControl, XK_KP_0}},
      {"Shift+F24", {kHotkeyShift, XK_F24}},
      {"Control + ArrowUp", {kHotkeyControl, XK_Up}},
      {"MediaPlayPause", {0, XF86XK_AudioPlay}},
      {"Quote", {0, XK_apostrophe}},
      {"PrintScreen", {0, XK_Print}},
      {"NumLock", {0, XK_Num_Lock}},
      {"AudioVolumeUp", {0, XF86XK_AudioRaiseVolume}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_x11_hotkey(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.combination) << c.text;
  }
}

}  // namespace
}  // namespace qm::gtk
