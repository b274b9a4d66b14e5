// Every hotkey text the page's shortcut recorder can write is a key combination to the shells,
// with the modifiers its words say, and no two of the page's keys are one key to the shells.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "page_host/hotkey_text.h"
#include "page_hotkeys.h"

namespace qm {
namespace {

struct PageHotkeys {
  std::vector<std::pair<std::string, std::uint32_t>> modifiers;  // each word and its bit
  std::vector<std::string> keys;
  std::string copilot_key;
};

// Reads the fixture with at(), which throws when a member is missing, so a renamed field stops the
// test instead of leaving an empty list.
PageHotkeys page_hotkeys() {
  const std::map<std::string, std::uint32_t> bits = {{"CommandOrControl", kHotkeyControl},
                                                     {"Alt", kHotkeyAlt},
                                                     {"Shift", kHotkeyShift},
                                                     {"Super", kHotkeySuper}};
  const Json fixture = Json::parse(test::kPageHotkeysJson);
  PageHotkeys hotkeys;
  for (const auto& word : fixture.at("modifierWords")) {
    const auto bit = bits.find(word.get<std::string>());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one. An unknown word is left out, and the caller's check for four modifiers then stops the
    // test.
    EXPECT_NE(bit, bits.end()) << "a modifier word of the page that the test does not know: "
                               << word;
    if (bit != bits.end()) hotkeys.modifiers.emplace_back(*bit);
  }
  hotkeys.keys = fixture.at("keyWords").get<std::vector<std::string>>();
  hotkeys.copilot_key = fixture.at("copilotKey").at("text").get<std::string>();
  return hotkeys;
}

// The colon keeps the two numbers apart: group 1 with number 23 gives "1:23", group 12 with number
// 3 gives "12:3".
std::string key_text(const HotkeyKey& key) {
  return std::to_string(static_cast<int>(key.group)) + ":" + std::to_string(key.number);
}

TEST(PageHotkeys, EveryTextThePageWritesIsTheCombinationItsWordsSay) {
  const PageHotkeys page = page_hotkeys();
  ASSERT_EQ(page.modifiers.size(), 4u);
  // A fixture with no keys would pass the loop below without testing anything.
  ASSERT_GT(page.keys.size(), 90u);

  std::map<std::string, std::string> word_of_key;  // by the key the shells see
  for (const std::string& word : page.keys) {
    const auto alone = parse_hotkey_text(word);
    ASSERT_TRUE(alone) << word;
    EXPECT_EQ(alone->modifiers, 0u) << word;
    // On a duplicate, emplace keeps the entry already there, so earlier->second is the first word
    // that gave this key.
    const auto [earlier, fresh] = word_of_key.emplace(key_text(alone->key), word);
    EXPECT_TRUE(fresh) << word << " is the same key as " << earlier->second;

    // Bit i of the mask takes modifier i, so four modifiers give masks 0 to 15. Mask 5 takes the
    // first and third, and mask 0 is the bare key again.
    for (unsigned mask = 0; mask < (1u << page.modifiers.size()); ++mask) {
      std::string text;
      std::uint32_t bits = 0;
      for (std::size_t i = 0; i < page.modifiers.size(); ++i) {
        if ((mask & (1u << i)) == 0) continue;
        text += page.modifiers[i].first + "+";
        bits |= page.modifiers[i].second;
      }
      text += word;
      const auto parsed = parse_hotkey_text(text);
      ASSERT_TRUE(parsed) << text;
      EXPECT_EQ(*parsed, (Hotkey{bits, alone->key})) << text;
    }
  }
}

TEST(PageHotkeys, TheCopilotKeyIsShiftSuperF23) {
  const auto parsed = parse_hotkey_text(page_hotkeys().copilot_key);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (Hotkey{kHotkeyShift | kHotkeySuper, {HotkeyKey::Group::Function, 23}}));
}

}  // namespace
}  // namespace qm
