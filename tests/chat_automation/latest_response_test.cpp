// The left half's texts as they stream in, and the latest response copied by the app.
#include <gtest/gtest.h>

#include <cstdint>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/latest_response.h"

namespace qm::test {
namespace {

// Checks the two ways of getting a response's text: reading the texts in the window's left half,
// and clicking a Copy button and taking what lands on the clipboard. The helpers turn a result
// into its text, or into "error: " and the message, so one comparison covers both outcomes. Waits
// are measured on the fake clock, so the expected milliseconds are exact.
class LatestResponseTest : public ChatTest {
 protected:
  std::string streaming(const std::optional<std::string>& target = std::nullopt) {
    const auto text = chat::read_target_texts(system(), target);
    return text ? *text : "error: " + text.error().message;
  }
  std::string copy(const std::optional<std::string>& target = std::nullopt) {
    const auto text = chat::copy_response(system(), target);
    return text ? *text : "error: " + text.error().message;
  }
  // claude_idle.json with its Copy button's Invoke changed.
  void load_claude_with_copy(const Json& invoke) {
    Json fixture = chat_fixture_json("claude_idle");
    // The path leads to the Copy button inside the window's first child; a change to the layout of
    // claude_idle.json has to be followed here.
    fixture["windows"][0]["element"]["children"][0]["children"][2]["invoke"] = invoke;
    load_json(fixture);
  }
};

TEST(WindowMiddle, HalfWayRoundedTowardZeroWithoutOverflow) {
  // The values fit left + (right − left + 1) / 2 with the division cut toward zero. For 0 to 1000
  // that is 1001 / 2 = 500, for 0 to 1001 it is 1002 / 2 = 501, and for -1920 to 0 it is -1920 +
  // 960 = -960.
  EXPECT_EQ(chat::window_middle({0, 0, 1000, 10}), 500);
  EXPECT_EQ(chat::window_middle({0, 0, 1001, 10}), 501);
  EXPECT_EQ(chat::window_middle({-1920, 0, 0, 10}), -960);
  // right − left + 1 does not fit in 32 bits.
  EXPECT_EQ(chat::window_middle({INT32_MIN, 0, INT32_MAX, 10}), 0);
}

TEST_F(LatestResponseTest, StreamingReadsTheLeftHalfInReadingOrder) {
  Json hello = element("Text", "Hello");
  hello["rect"] = {100, 50, 200, 60};
  Json world = element("Text", "world");
  world["rect"] = {300, 50, 400, 60};
  Json right = element("Text", "right side");
  right["rect"] = {500, 50, 600, 60};
  Json blank = element("Text", " \t");
  blank["rect"] = {10, 10, 20, 20};
  Json no_rect = element("Text", "lost");
  no_rect["unreadable"] = {"rect"};
  Json above = element("Text", " First line ");
  above["rect"] = {400, 10, 450, 20};
  load_json(
      {{"processes", {process(31, "C:\\Windows\\notepad.exe")}},
       {"windows", {window("n", 501, 31, "Notes", {world, hello, right, blank, no_rect, above})}},
       {"foreground", "n"}});
  // The higher line goes first although it starts further right; on the same line the smaller left
  // edge wins. Texts are trimmed and joined by one space. The blank one, the one without a
  // readable rectangle and the one at the right are left out.
  EXPECT_EQ(streaming("focused"), "First line Hello world");
}

TEST_F(LatestResponseTest, StreamingOfChatGptIsEmptyAndAnUnreadableWindowFails) {
  load("chatgpt");
  EXPECT_EQ(streaming("chatgpt"), "");
  load("claude_idle");
  EXPECT_EQ(streaming(), "What is a prime? A prime is a whole number. It has two divisors.");
  Json fixture = chat_fixture_json("claude_idle");
  // Without the window's rectangle there is no middle to tell left from right, so streaming fails
  // instead of reading the whole window.
  fixture["windows"][0]["element"]["unreadable"] = {"rect"};
  load_json(fixture);
  EXPECT_EQ(streaming(), "error: The window's position could not be read.");
  EXPECT_EQ(copy(), "A prime is a whole number.\n\nIt has two divisors.");  // every button counts
}

TEST_F(LatestResponseTest, CopyClicksTheLastCopyButtonLeftOfTheMiddle) {
  load("claude_idle");
  const auto start = clock.now();
  EXPECT_EQ(copy(), "A prime is a whole number.\n\nIt has two divisors.");
  EXPECT_EQ(ms_since(start), 150);
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"invoke copy-1"}));
  EXPECT_EQ(log_lines().front(), "copy_response target=None");

  load("claude_replies");  // three Copy buttons at the left, Copy code excluded
  (void)copy();
  // Each load starts a new list of actions, so copy-1 from the first part is no longer in it.
  EXPECT_EQ(desk().actions(), (std::vector<std::string>{"invoke copy-3"}));
  load("antigravity");
  EXPECT_EQ(copy("antigravity"), "The tests pass now.");
}

TEST_F(LatestResponseTest, CopyFailures) {
  load("chatgpt");
  Json fixture = chat_fixture_json("chatgpt");
  // This moves the window's only usable Copy button past the middle, so it counts as no response
  // at all, not as a failed copy.
  fixture["windows"][0]["element"]["children"][2]["rect"] = {600, 130, 630, 150};  // right half
  load_json(fixture);
  EXPECT_EQ(copy("chatgpt"), "error: No completed ChatGPT response is available yet.");

  load_claude_with_copy({{"fails", true}});
  EXPECT_EQ(copy(), "error: The latest Claude response could not be copied.");
  // An invoke of false gives the same message as a click that fails.
  load_claude_with_copy(false);
  EXPECT_EQ(copy(), "error: The latest Claude response could not be copied.");
  load_claude_with_copy({{"clipboard", " \n\n "}});
  EXPECT_EQ(copy(), "error: The copied Claude response was empty.");
  // Only the check for emptiness looks past whitespace; text that passes it is answered untrimmed,
  // line breaks included.
  load_claude_with_copy({{"clipboard", "\n\nkept as it is \n"}});
  EXPECT_EQ(copy(), "\n\nkept as it is \n");

  Json closed = chat_fixture_json("claude_idle");
  closed["clipboard"]["opens"] = false;
  load_json(closed);
  EXPECT_EQ(copy(), "error: Windows could not open the clipboard.");
  load_claude_with_copy({{"clipboard", nullptr}});  // the app copies something that is not text
  EXPECT_EQ(copy(), "error: The copied response could not be read.");
}

// A click that leaves the clipboard as it was must not answer the clipboard's older text.
TEST_F(LatestResponseTest, CopyThatNeverReachesTheClipboardIsAFailure) {
  // With an empty invoke the click succeeds but writes nothing, so the copy waits out its full
  // 2000 ms before it gives up.
  load_claude_with_copy(Json::object());
  const auto start = clock.now();
  EXPECT_EQ(copy(), "error: The latest Claude response could not be copied.");
  EXPECT_EQ(ms_since(start), 2000);
}

TEST_F(LatestResponseTest, CopyWaitsForALateClipboardWrite) {
  load_claude_with_copy({{"clipboard", "late words"}, {"clipboardAfterMs", 300}});
  const auto start = clock.now();
  EXPECT_EQ(copy(), "late words");
  // The answer comes as soon as the write is there: later than the 150 ms of an immediate write,
  // well before the 2000 ms limit.
  EXPECT_EQ(ms_since(start), 300);
}

}  // namespace
}  // namespace qm::test
