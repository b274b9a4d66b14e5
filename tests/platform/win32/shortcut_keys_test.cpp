/*
 * Compares parsed shortcut texts with a modifier mask and one Windows virtual-key code, then lists
 * texts that must give no result.
 */
#include "platform/win32/shortcut_keys.h"

#include <gtest/gtest.h>

namespace qm::win32 {
namespace {

TEST(ShortcutKeys, ModifiersAndOneKeyInAnyCase) {
  struct Case {
    const char* text;
    // Function keys count up from F1 at 0x70, so F13 is 0x70 + 12 = 0x7C; numpad digits count from
    // 0x60, so Num5 is 0x65.
    ShortcutKeys keys;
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
  };
  for (const auto& c : cases) {
    const auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.keys) << c.text;
  }
}

TEST(ShortcutKeys, TextsThatNameNoSingleKeyAreRefused) {
  // Refused are texts with no key, two keys or an empty part, and numbers outside F1 to F24 or
  // Num0 to Num9.
  for (const char* text : {"", "Ctrl", "Ctrl+Shift", "Ctrl+A+B", "Ctrl++", "F25", "F0", "Num10",
                           "Ctrl+Nonsense", "+A", "A+"}) {
    EXPECT_FALSE(parse_shortcut(text)) << text;
  }
}

}  // namespace
}  // namespace qm::win32
