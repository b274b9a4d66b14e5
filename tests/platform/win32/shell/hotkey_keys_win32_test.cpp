// The key words of the page's hotkeys as virtual-key codes (the grammar is tested with page_host).
#include "platform/win32/shell/hotkey_keys_win32.h"

#include <gtest/gtest.h>

namespace qm::win32 {
namespace {

TEST(HotkeyKeys, ModifiersAndOneKeyInAnyCase) {
  struct Case {
    const char* text;
    HotkeyKeys keys;
  } const cases[] = {
      {"CommandOrControl+Shift+Space", {kModControl | kModShift, 0x20}},
      {"ctrl+alt+K", {kModControl | kModAlt, 'K'}},
      {"Super+KeyQ", {kModWin, 'Q'}},
      {"Alt+Digit7", {kModAlt, '7'}},
      {"F13", {0, 0x7C}},
      {"Shift+F24", {kModShift, 0x87}},
      {"Control + ArrowUp", {kModControl, 0x26}},
      {"Ctrl+Numpad5", {kModControl, 0x65}},
      {"Ctrl+Insert", {kModControl, 0x2D}},
      {"Alt+`", {kModAlt, 0xC0}},
      {"Num5", {0, 0x65}},
      {"CommandOrControl+Num0", {kModControl, 0x60}},
      {"Super+F9", {kModWin, 0x78}},
      {"CommandOrControl+\\", {kModControl, 0xDC}},
      {"Enter", {0, 0x0D}},
      {"Quote", {0, 0xDE}},
      {"PrintScreen", {0, 0x2C}},
      {"NumLock", {0, 0x90}},
      {"AudioVolumeUp", {0, 0xAF}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_hotkey(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.keys) << c.text;
  }
}

}  // namespace
}  // namespace qm::win32
