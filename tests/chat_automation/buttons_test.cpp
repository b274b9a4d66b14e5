// Button matching by name, and which elements are usable.
#include <gtest/gtest.h>

#include "chat_automation/buttons.h"
#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/command_frame.h"

namespace qm::test {
namespace {

using chat::NameMatch;

// Runs the button rules against a fake desktop with a single window, handle 7. Each call of
// matching() loads a new desktop, so a call does not see the buttons of the one before it.
class ButtonsTest : public ChatTest {
 protected:
  // The names of the matching buttons of a window holding buttons with these names.
  std::vector<std::string> matching(const std::vector<std::string>& names,
                                    const chat::ButtonRule& rule) {
    Json buttons = Json::array();
    for (const auto& name : names) buttons.push_back(element("Button", name));
    load_json({{"windows", {window("w", 7, 1, "W", buttons)}}});
    std::vector<std::string> out;
    (void)chat::with_client(system(), [&](chat::Chat& c) -> Status {
      const ElementRef w = c.client.element_from_handle(7);
      // A matched button whose name cannot be read would appear as "?" instead of vanishing from
      // the result, so the counts stay true.
      for (const auto& b : chat::matching_buttons(c, w, rule))
        out.push_back(b->name().value_or("?"));
      return {};
    });
    return out;
  }
};

// Lowering touches ASCII letters alone: SEND equals send, but the UTF-8 bytes of É stay as they
// are and differ from those of é. An empty word list matches nothing, even under Prefix. An
// exclusion need not be the whole name: "code" rules out "Copy code".
TEST_F(ButtonsTest, RulesCompareTheAsciiLowerCasedName) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    NameMatch match;
    std::vector<std::string> exclusions;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"Send message", {"send"}, NameMatch::Exact, {}, false},
      {"Send message", {"send"}, NameMatch::Prefix, {}, true},
      {"Send message", {"send"}, NameMatch::Contains, {}, true},
      {"SEND", {"send"}, NameMatch::Exact, {}, true},
      {"Copy code", {"copy"}, NameMatch::Contains, {"code"}, false},
      {"Copy", {"copy"}, NameMatch::Contains, {"code"}, true},
      {"Copy", {"copy"}, NameMatch::Exact, {"co"}, false},  // exclusions win under every rule
      {"\xC3\x89t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}, NameMatch::Exact, {}, false},  // "Été" vs "été"
      {"Stop", {}, NameMatch::Prefix, {}, false},
      {"Resend", {"send"}, NameMatch::Prefix, {}, false},
  };
  for (const auto& c : cases) {
    // One name goes in for each call, so the result holds either one button or none.
    const auto found = matching({c.name}, {c.words, c.match, c.exclusions});
    EXPECT_EQ(found.size(), c.matches ? 1u : 0u) << c.name;
  }
}

// "Copy code" contains the word but is excluded, and "Retry" lacks it, so neither gets a line. The
// summary comes after the lines for the matches and counts 2 of the 4 buttons.
TEST_F(ButtonsTest, DebugLinesOnlyForMatches) {
  EXPECT_EQ(
      matching({"Copy", "Copy code", "Retry", "copy"}, {{"copy"}, NameMatch::Contains, {"code"}}),
      (std::vector<std::string>{"Copy", "copy"}));
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "button matched name='Copy'", "button matched name='copy'",
                "matching_buttons names=[\"copy\"] match=Contains exclude=[\"code\"] matched=2"}));
}

TEST_F(ButtonsTest, NoButtonsWritesNoSummary) {
  EXPECT_TRUE(matching({}, {{"send"}, NameMatch::Exact, {}}).empty());
  EXPECT_TRUE(log_lines().empty());
}

// Finding buttons does not depend on their state, so all three are returned. The name filter then
// drops the unreadable one and keeps the disabled and the offscreen one, since matching a name
// says nothing about whether a button can be used.
TEST_F(ButtonsTest, UnreadableNameNeverMatchesAndUsableElementsAreLive) {
  Json unreadable = element("Button", "Send");
  unreadable["unreadable"] = {"name"};
  Json disabled = element("Button", "Send");
  disabled["enabled"] = false;
  Json offscreen = element("Button", "Send");
  offscreen["offscreen"] = true;
  load_json({{"windows", {window("w", 7, 1, "W", {unreadable, disabled, offscreen})}}});
  (void)chat::with_client(system(), [&](chat::Chat& c) -> Status {
    const ElementRef w = c.client.element_from_handle(7);
    const auto all = chat::find_buttons(c, w);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(chat::filter_matching_buttons(c, all, {{"send"}, NameMatch::Contains, {}}).size(),
              2u);
    // Skips the unreadable button, relying on the buttons being found in the order they were
    // written. What remains is disabled or offscreen, so no usable element is left.
    const std::vector<ElementRef> not_live(all.begin() + 1, all.end());
    EXPECT_EQ(chat::first_usable_element(not_live), nullptr);
    EXPECT_TRUE(chat::keep_usable_elements(not_live).empty());
    // The one that is kept is the button with the unreadable name: it is enabled and on screen,
    // and usability does not ask for a name.
    EXPECT_EQ(chat::keep_usable_elements(all).size(), 1u);
    return {};
  });
}

}  // namespace
}  // namespace qm::test
