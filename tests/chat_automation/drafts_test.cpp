// Inserting, confirming and clearing drafts.
#include <gtest/gtest.h>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/drafts.h"

namespace qm::test {
namespace {

// Turns each Status into "ok" or its message, so that a test compares one string. Leaving out the
// target lets the code choose the app, which the log shows as requested=None.
class DraftsTest : public ChatTest {
 protected:
  std::string insert(std::string_view draft,
                     const std::optional<std::string>& target = std::nullopt) {
    const Status status = chat::insert_target_draft(system(), draft, target);
    return status ? "ok" : status.error().message;
  }
  std::string clear(const std::optional<std::string>& target = std::nullopt) {
    const Status status = chat::clear_target_draft(system(), target);
    return status ? "ok" : status.error().message;
  }
  // claude_idle.json with the Prompt group's properties changed.
  void load_claude_with_prompt(const Json& properties) {
    Json fixture = chat_fixture_json("claude_idle");
    // This path relies on the document being the first child of the first window. The prompt is
    // then found by its id, so its place among the children is free.
    Json& document = fixture["windows"][0]["element"]["children"][0];
    for (auto& child : document["children"]) {
      // update() replaces the given keys and keeps the rest. A new "value" therefore replaces the
      // old one as a whole, including the kind of value it was. Children without an id compare as
      // an empty string and are passed over.
      if (child.value("id", "") == "prompt") child.update(properties);
    }
    load_json(fixture);
  }
};

// A \r\n pair becomes \n, but a lone \r stays, as between b and c. Trimming also removes the
// no-break space U+00A0, and text made of line breaks alone ends up empty.
TEST(NormalizeDraftText, JoinsCrLfPairsThenTrims) {
  EXPECT_EQ(chat::normalize_draft_text(" a\r\nb\rc\n\u00A0"), "a\nb\rc");
  EXPECT_EQ(chat::normalize_draft_text("\r\n\r\n"), "");
}

TEST_F(DraftsTest, ClaudeDraftIsFocusedSetOnceAndConfirmed) {
  load("claude_idle");
  const auto start = clock.now();
  EXPECT_EQ(insert("  Hello\r\nthere \n"), "ok");
  // The box gets the trimmed draft with its inner \r\n untouched, so normalising serves the
  // comparison and not the text that is set. The logged length 16 is that of the raw draft: 2 + 5
  // + 2 + 5 + 1 + 1 bytes.
  EXPECT_EQ(desk().value_of("prompt"), "Hello\r\nthere");
  EXPECT_EQ(desk().actions(),
            (std::vector<std::string>{"focus prompt", "set_value prompt 'Hello\r\nthere'"}));
  // The 200 ms are the pause between focusing and setting the value. The text is there at the
  // first look, so confirming adds no wait.
  EXPECT_EQ(ms_since(start), 200);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "insert_draft start len=16", "resolve_target requested=None",
                             "composer target=\"Claude\"", "insert_draft confirmed in place"}));
}

// The length is logged before the check for a blank draft and counts bytes: the first draft has 5,
// and the single character U+3000 takes 3 in UTF-8. That character counts as white space too, so
// both are refused.
TEST_F(DraftsTest, BlankDraftTouchesNoWindowButLogsItsByteLength) {
  load("claude_idle");
  EXPECT_EQ(insert(" \r\n\t "), "Say or type something first.");
  EXPECT_EQ(insert("\u3000"), "Say or type something first.");
  EXPECT_TRUE(desk().actions().empty());
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{"insert_draft start len=5", "insert_draft start len=3"}));
}

TEST_F(DraftsTest, BoxThatNormalisesTheTextStillConfirms) {
  load_claude_with_prompt({{"value", {{"onSet", "normalize"}}}});
  EXPECT_EQ(insert("one\r\ntwo"), "ok");
}

// The waits show how far each case got. A failed focus ends at 0 ms, a refused value after the 200
// ms pause, and a missing or partial text after a further 1000 ms of waiting for it to appear,
// 1200 in all.
TEST_F(DraftsTest, FailuresOfTheValueStep) {
  struct Case {
    Json prompt;
    std::string answer;
    long long waited_ms;
  };
  const std::vector<Case> cases = {
      {{{"value", {{"onSet", "half"}}}},
       "Claude accepted only part of the draft. Nothing was sent.",
       1200},
      {{{"value", {{"onSet", "ignore"}}}},
       "The draft was handed to Claude but never appeared in its message box.",
       1200},
      {{{"value", {{"onSet", "fail"}}}}, "Claude would not accept the draft text.", 200},
      {{{"focusFails", true}}, "The draft could not be focused in Claude.", 0},
  };
  for (const auto& c : cases) {
    load_claude_with_prompt(c.prompt);
    const auto start = clock.now();
    EXPECT_EQ(insert("abcdefgh"), c.answer);
    EXPECT_EQ(ms_since(start), c.waited_ms) << c.answer;
  }
  // The log runs on across the loads in this test, so index 3 is the fourth line of the first
  // case, after the start, target and composer lines. That box kept 4 of the 8 letters.
  EXPECT_EQ(log_lines()[3], "insert_draft timeout; value='abcd'");
}

TEST_F(DraftsTest, BoxWithoutValuePattern) {
  // The "focused" target takes the window in front, here one that belongs to no chat app.
  // element() sets no "value", so the box has no ValuePattern to write through.
  load_json({{"processes", {process(31, "C:\\Windows\\notepad.exe")}},
             {"windows", {window("n", 501, 31, "Notes", {element("Edit", "Text")})}},
             {"foreground", "n"}});
  EXPECT_EQ(insert("hi", "focused"), "The draft could not be typed into Focused: no ValuePattern.");
}

TEST_F(DraftsTest, AntigravityWaitsFiveSecondsChatGptOne) {
  load("antigravity");  // its box shows a value 3 s after it was set
  EXPECT_EQ(insert("fix it", "antigravity"), "ok");
  Json fixture = chat_fixture_json("chatgpt");
  // Gives the ChatGPT box the same 3000 ms delay, so that the two apps differ in their time limit
  // alone: 3 s fits into five seconds but not into one. The box is addressed by its index, 4,
  // among the window's children.
  fixture["windows"][0]["element"]["children"][4]["value"] = {{"text", ""}, {"delayMs", 3000}};
  load_json(fixture);
  EXPECT_EQ(insert("fix it", "chatgpt"),
            "The draft was handed to ChatGPT but never appeared in its message box.");
}

// The second call writes again although the box is already empty: the old value is not used to
// skip the step. No focus is taken and no result is awaited, so no virtual time passes.
TEST_F(DraftsTest, ClearingByValuePatternNeverWaits) {
  load("codex");
  const auto start = clock.now();
  EXPECT_EQ(clear("codex"), "ok");
  EXPECT_EQ(clear("codex"), "ok");
  EXPECT_EQ(ms_since(start), 0);
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"set_value box ''", "set_value box ''"}));
}

// For Claude the value is not set directly. Keys go to whatever has the focus, so the box must be
// focused first, and the text selected before backspace removes it.
TEST_F(DraftsTest, ClaudeIsClearedBySelectAllAndBackspaceInItsBox) {
  load_claude_with_prompt({{"value", "left over"}});
  EXPECT_EQ(clear("claude"), "ok");
  EXPECT_EQ(desk().value_of("prompt"), "");
  EXPECT_EQ(desk().actions(),
            (std::vector<std::string>{"focus prompt", "key ctrl+a in prompt-editor of claude",
                                      "key backspace in prompt-editor of claude"}));
}

// Keys go out only while the chat app is in front and its box has the focus.
TEST_F(DraftsTest, ClearingSendsNoKeysWhenTheAppIsNotInFront) {
  load_claude_with_prompt({{"value", "left over"}});
  desk().lock_foreground(true);
  desk().set_foreground("bar");
  EXPECT_EQ(clear("claude"), "The unsent Claude message could not be cleared.");
  // The focus call is still made, but no key follows it: the check stands between the two, so
  // ctrl+a and backspace cannot erase text in another app.
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"focus prompt"}));
  EXPECT_EQ(desk().value_of("prompt"), "left over");
}

TEST_F(DraftsTest, ClearingSendsNoKeysWhenTheFocusIsOutsideTheBox) {
  // Here the focus call succeeds but the focus lands on another element, so success alone proves
  // nothing. Where the focus ended up has to be checked before the keys go out.
  load_claude_with_prompt({{"value", "left over"}, {"focusTo", "send"}});
  EXPECT_EQ(clear("claude"), "The unsent Claude message could not be cleared.");
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"focus prompt"}));
}

// The first failure is in taking the focus and the second in writing the value, yet the caller
// gets the same sentence with just the app's name changed.
TEST_F(DraftsTest, ClearingFailuresShareOneSentence) {
  load_claude_with_prompt({{"focusFails", true}});
  EXPECT_EQ(clear(), "The unsent Claude message could not be cleared.");
  Json fixture = chat_fixture_json("chatgpt");
  fixture["windows"][0]["element"]["children"][4]["value"] = {{"onSet", "fail"}};
  load_json(fixture);
  EXPECT_EQ(clear("chatgpt"), "The unsent ChatGPT message could not be cleared.");
}

}  // namespace
}  // namespace qm::test
