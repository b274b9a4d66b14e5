// The key words of the page's hotkeys as virtual-key codes (the grammar is tested with page_host).
#include "platform/win32/shell/hotkey_keys_win32.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/json.h"
#include "page_hotkeys.h"

namespace qm::win32 {
namespace {

// Compares modifiers and virtual key together for each text. Different words may name one key:
// Num5 and Numpad5 both give 0x65, and KeyQ gives plain 'Q'. A key without modifiers, such as F13,
// has 0 for them.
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
    // A text that does not parse ends the test here, before the empty result would be
    // dereferenced.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.keys) << c.text;
  }
}

// Each key of the page's shortcut recorder is a virtual key of its own.
TEST(HotkeyKeys, EveryKeyThePageWritesHasItsOwnVirtualKey) {
  const Json fixture = Json::parse(test::kPageHotkeysJson);
  // Holds the first word seen for each virtual key, so that a clash can name both words.
  std::map<std::uint32_t, std::string> word_of_key;
  for (const auto& key : fixture.at("keyWords")) {
    const std::string word = key.get<std::string>();
    const auto keys = parse_hotkey(word);
    ASSERT_TRUE(keys) << word;
    EXPECT_NE(keys->virtual_key, 0u) << word;
    // emplace leaves an existing entry alone and returns it with fresh false, so earlier->second
    // is then the word that took the key first.
    const auto [earlier, fresh] = word_of_key.emplace(keys->virtual_key, word);
    EXPECT_TRUE(fresh) << word << " is the same virtual key as " << earlier->second;
  }
}

}  // namespace
}  // namespace qm::win32
