// The key words of the page's hotkeys as X11 key symbols (the grammar is tested with page_host).
#include "platform/linux/shell/hotkey_keys_x11.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/json.h"
#include "page_hotkeys.h"

namespace qm::gtk {
namespace {

// Each row gives a text and the modifiers and key symbol it must yield. Case, blanks around the
// plus sign and longer names such as "KeyQ" or "Numpad0" make no difference to the result. The row
// with all four modifiers expects the plain number 15, which ties the flags to the lowest four
// bits.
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
    // The result is dereferenced next, so a refused text has to end the test here.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.combination) << c.text;
  }
}

// Each key of the page's shortcut recorder is a key symbol of its own.
TEST(X11HotkeyKeys, EveryKeyThePageWritesHasItsOwnKeySymbol) {
  const Json fixture = Json::parse(test::kPageHotkeysJson);
  std::map<unsigned long, std::string> word_of_keysym;
  for (const auto& key : fixture.at("keyWords")) {
    const std::string word = key.get<std::string>();
    const auto combination = parse_x11_hotkey(word);
    ASSERT_TRUE(combination) << word;
    // Zero is X11's NoSymbol, which stands for no key at all.
    EXPECT_NE(combination->keysym, 0u) << word;
    // `emplace` leaves an existing entry alone and returns an iterator to it, so on a clash
    // `earlier` still holds the first word and the message can name both.
    const auto [earlier, fresh] = word_of_keysym.emplace(combination->keysym, word);
    EXPECT_TRUE(fresh) << word << " is the same key symbol as " << earlier->second;
  }
}

}  // namespace
}  // namespace qm::gtk
