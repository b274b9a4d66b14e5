/*
 * Checks how a shortcut text becomes a set of modifier bits plus one key. The first test lists
 * spellings with the exact Hotkey each must give, and the second lists texts that must give
 * nothing. Both call only parse_hotkey_text, which keeps the accepted and refused spellings side
 * by side for whoever extends them.
 */
#include "page_host/hotkey_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Group = HotkeyKey::Group;

HotkeyKey named(NamedKey key) {
  return {Group::Named, static_cast<unsigned>(key)};
}

// Letters count from zero, so K is 10 and Z is 25, while function keys and digits carry their own
// number. All four modifiers together make 15. Case and spaces around the plus do not matter. Num5
// and Digit7 fall in different groups, so keypad digits stay apart from the main row.
TEST(HotkeyText, ThePagesKeyWordsAndTheUsualNamesOfTheSameKeys) {
  struct Case {
    const char* text;
    Hotkey hotkey;
  } const cases[] = {
      {"CommandOrControl+Shift+Space", {kHotkeyControl | kHotkeyShift, named(NamedKey::Space)}},
      {"CommandOrControl+Alt+Shift+Super+Z", {15, {Group::Letter, 25}}},
      {"ctrl+alt+K", {kHotkeyControl | kHotkeyAlt, {Group::Letter, 10}}},
      {"Super+KeyQ", {kHotkeySuper, {Group::Letter, 16}}},
      {"Win+a", {kHotkeySuper, {Group::Letter, 0}}},
      {"Option+7", {kHotkeyAlt, {Group::Digit, 7}}},
      {"Alt+Digit7", {kHotkeyAlt, {Group::Digit, 7}}},
      {"Num5", {0, {Group::KeypadDigit, 5}}},
      {"Ctrl+Numpad0", {kHotkeyControl, {Group::KeypadDigit, 0}}},
      {"F1", {0, {Group::Function, 1}}},
      {"Shift+F24", {kHotkeyShift, {Group::Function, 24}}},
      {"Control + ArrowUp", {kHotkeyControl, named(NamedKey::Up)}},
      {"Return", {0, named(NamedKey::Enter)}},
      {"Esc", {0, named(NamedKey::Escape)}},
      {"Del", {0, named(NamedKey::Delete)}},
      {"Meta+plus", {kHotkeySuper, named(NamedKey::Equal)}},
      {"Alt+`", {kHotkeyAlt, named(NamedKey::Backquote)}},
      {"CommandOrControl+\\", {kHotkeyControl, named(NamedKey::Backslash)}},
      {"AudioVolumeUp", {0, named(NamedKey::AudioVolumeUp)}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_hotkey_text(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.hotkey) << c.text;
  }
}

// Exactly one key is needed, and it may not be missing, doubled or out of range: function keys run
// from F1 to F24. "Ctrl++" fails because + only separates parts; that key is written "plus".
TEST(HotkeyText, TextsThatNameNoSingleKeyAreRefused) {
  for (const char* text : {"", "Ctrl", "Ctrl+Shift", "Ctrl+A+B", "Ctrl++", "F25", "F0", "F1x",
                           "Num10", "Ctrl+Nonsense", "Nonsense+A", "+A", "A+", "KeyAA", " + "}) {
    EXPECT_FALSE(parse_hotkey_text(text)) << text;
  }
}

}  // namespace
}  // namespace qm
