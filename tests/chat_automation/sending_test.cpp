// Sending a draft by each app's path.
#include <gtest/gtest.h>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/sending.h"

namespace qm::test {
namespace {

// Sends drafts through each app's path and checks the answer together with the recorded actions,
// which show whether anything really went out. ChatGPT and Codex need one live Send button, Claude
// gets Enter in its box, and the focused window and Antigravity try a button first and fall back
// to Enter. The failure cases change a fixture's JSON before loading it. Each load starts a fresh
// record of actions.
class SendTest : public ChatTest {
 protected:
  // Gives "ok" or the error's message, so success and refusal are compared the same way.
  std::string send(std::string_view draft,
                   const std::optional<std::string>& target = std::nullopt) {
    const Status status = chat::send_message(system(), draft, target);
    return status ? "ok" : status.error().message;
  }
  // The children of the fixture's first window.
  static Json& children(Json& fixture) { return fixture["windows"][0]["element"]["children"]; }
};

TEST_F(SendTest, BlankDraftIsRefusedBeforeAnyWindow) {
  load("chatgpt");
  EXPECT_EQ(send("  \n"), "Say or type something first.");
  // The start line alone shows that the refusal comes before the search for a window.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"send_message start"}));
  EXPECT_TRUE(desk().actions().empty());
}

TEST_F(SendTest, ChatGptClicksItsOneLiveSendButton) {
  load("chatgpt");
  EXPECT_EQ(send(" Hi there "), "ok");
  // The draft is trimmed before it is put in the box, and the button is clicked only after that.
  EXPECT_EQ(desk().actions(),
            (std::vector<std::string>{"set_value box 'Hi there'", "invoke send"}));
}

TEST_F(SendTest, CodexWaitsForItsSendButtonToBecomeEnabled) {
  load("codex");  // enabled after 500 ms
  const auto start = clock.now();
  EXPECT_EQ(send("run the tests", "codex"), "ok");
  EXPECT_EQ(ms_since(start), 500);
  EXPECT_EQ(desk().actions().back(), "invoke send");

  Json fixture = chat_fixture_json("codex");
  // The fixture's change is what enables the button. Without it the wait runs to its 2000 ms limit
  // and fails.
  fixture.erase("changes");
  load_json(fixture);
  const auto again = clock.now();
  EXPECT_EQ(send("run the tests", "codex"),
            "Codex's Send button did not become ready. Nothing was sent.");
  EXPECT_EQ(ms_since(again), 2000);
}

TEST_F(SendTest, ChatGptSendButtonRules) {
  struct Case {
    std::vector<std::string> buttons;
    std::string answer;
  };
  // Case does not matter, so "Send" and "SEND" are two matches and neither is clicked. The name
  // must match as a whole, so "Send message" is no match and the wait ends with nothing found.
  const std::vector<Case> cases = {
      {{"Send", "SEND"}, "ChatGPT exposed more than one live Send button. Nothing was sent."},
      {{"Send message"}, "ChatGPT's Send button did not become ready. Nothing was sent."},
  };
  for (const auto& c : cases) {
    Json fixture = chat_fixture_json("chatgpt");
    // The fixture's button has to go before the new ones are added; left in, it would be a match
    // in both cases.
    children(fixture).erase(5);  // its own Send button
    for (const auto& name : c.buttons) children(fixture).push_back(element("Button", name));
    load_json(fixture);
    EXPECT_EQ(send("Hi", "chatgpt"), c.answer);
    // The draft stays in the box after a refusal, but no click follows it.
    EXPECT_EQ(desk().actions(), (std::vector<std::string>{"set_value box 'Hi'"}));
  }
  Json fixture = chat_fixture_json("chatgpt");
  children(fixture)[5]["invoke"] = {{"fails", true}};
  load_json(fixture);
  EXPECT_EQ(send("Hi", "chatgpt"), "ChatGPT's Send button could not be clicked.");
}

TEST_F(SendTest, ChatGptSwitchedToCodexAfterTheDraftSendsNothing) {
  Json fixture = chat_fixture_json("chatgpt");
  // Setting the value takes 100 ms and the mode changes at 60 ms, so the window is ChatGPT when
  // the draft starts and Codex when it is in. Only a second look at the mode, after the draft, can
  // stop the send.
  children(fixture)[4]["value"] = {{"text", ""}, {"delayMs", 100}};
  fixture["changes"] = {{{"afterMs", 60},
                         {"element", "mode"},
                         {"set", {{"name", "Switch mode, current mode: Codex"}}}}};
  load_json(fixture);
  EXPECT_EQ(send("Hi", "chatgpt"), "ChatGPT is open, but it is showing Codex rather than ChatGPT.");
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"set_value box 'Hi'"}));
}

TEST_F(SendTest, ClaudePressesEnterInItsBox) {
  load("claude_idle");
  EXPECT_EQ(send("Hello", "claude"), "ok");
  // The box is focused again after the draft is set, because the key goes to whatever has the
  // focus, not to a named element.
  EXPECT_EQ(desk().actions(),
            (std::vector<std::string>{"focus prompt", "set_value prompt 'Hello'", "focus prompt",
                                      "focus prompt", "key enter in prompt-editor of claude"}));
}

// Enter goes out only while Claude is in front with the focus in its box.
TEST_F(SendTest, ClaudeEnterIsNotPressedIntoAnotherProgram) {
  load("claude_idle");
  // With the foreground locked, Claude cannot be brought to the front, while its box can still
  // take the draft. The test therefore expects a message that says where the draft is, and no key
  // action of any kind.
  desk().lock_foreground(true);
  desk().set_foreground("bar");
  EXPECT_EQ(send("Hello", "claude"), "The draft is in Claude, but Windows could not press Send.");
  for (const auto& action : desk().actions()) EXPECT_FALSE(action.starts_with("key")) << action;
}

TEST_F(SendTest, FocusedClicksASendOrSubmitButtonElsePressesEnter) {
  load("editor");
  const auto start = clock.now();
  EXPECT_EQ(send("note", "focused"), "ok");
  EXPECT_EQ(ms_since(start), 320);  // 200 ms after focusing for the draft, 120 ms before Enter
  EXPECT_EQ(desk().actions().back(), "key enter in text of notepad");

  Json fixture = chat_fixture_json("editor");
  // For the focused window a longer name such as "Submit form" is enough, unlike ChatGPT's exact
  // "Send".
  children(fixture).push_back(element("Button", "Submit form"));
  // The actions name elements by id, so the new button needs one to be recognised below.
  children(fixture).back()["id"] = "submit";
  load_json(fixture);
  EXPECT_EQ(send("note", "focused"), "ok");
  EXPECT_EQ(desk().actions().back(), "invoke submit");
  EXPECT_EQ(log_lines().back(), "focused send: clicking live Send button 'Submit form'");
}

TEST_F(SendTest, AntigravityFallsBackToEnterWhenItsSendButtonIsOffscreen) {
  load("antigravity");
  EXPECT_EQ(send("fix it", "antigravity"), "ok");
  EXPECT_EQ(desk().actions().back(), "key enter in box of ide");
  const auto lines = log_lines();
  // The line is looked for anywhere in the log, since pressing Enter may log more after it.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "antigravity send: Send button not found, falling back to Enter"),
            lines.end());
}

}  // namespace
}  // namespace qm::test
