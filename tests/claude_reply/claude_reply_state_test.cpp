// Claude's reply state read from the Claude window.
#include <gtest/gtest.h>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "claude_reply/claude_reply_state.h"
#include "support/forwarding_window_queries.h"

namespace qm::test {
namespace {

// Each test lays out Claude windows on the fake desk and compares the state read from them. A
// failure becomes its message, so successes and failures are compared in the same way.
class ClaudeReplyTest : public ChatTest {
 protected:
  // Compares the serialized text exactly, so the order of the keys and the escaping count too.
  // read_json is for tests that look at single fields.
  std::string read() {
    const auto state = claude::read_claude_reply_state(system());
    return state ? dump_json(state->to_json()) : state.error().message;
  }
  Json read_json() {
    const auto state = claude::read_claude_reply_state(system());
    return state ? state->to_json() : Json(state.error().message);
  }
  // Builds a reply group with one text inside. The rectangles are left, top, right, bottom, and
  // top is what places a reply among the others; the classes decide whether the group is taken for
  // a reply at all.
  static Json reply(const std::string& words, std::int32_t top,
                    const std::string& classes = "font-claude-response") {
    Json text = element("Text", words);
    text["rect"] = {100, top, 200, top + 20};
    Json r = element("Group", "", {text});
    r["className"] = classes;
    r["rect"] = {80, top, 700, top + 30};
    return r;
  }
  // The element's name stays "Claude" while the window title varies, because the choice of a
  // window depends on its title.
  Json claude_window(const std::string& id, WindowHandle handle, const std::string& title,
                     Json children) {
    Json w = window(id, handle, 7, "Claude", std::move(children));
    w["title"] = title;
    return w;
  }
  Json claude_window(const std::string& id, WindowHandle handle, const std::string& title,
                     Elements children) {
    return claude_window(id, handle, title, array_of(children));
  }
  Json processes = Json::array({process(7, kClaudeImage), process(31, "C:\\Windows\\notepad.exe")});
};

TEST_F(ClaudeReplyTest, IdleWindow) {
  load("claude_idle");
  EXPECT_EQ(
      read(),
      "{\"busy\":false,\"replyCount\":1,\"latest\":\"A prime is a whole number.\\n\\nIt has "
      "two divisors.\",\"recent\":[\"A prime is a whole number.\\n\\nIt has two divisors.\"]}");
  // Reading the state leaves no trace in the debug log, unlike resolving a target.
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ClaudeReplyTest, WritingWindowIsBusy) {
  load("claude_writing");
  const Json state = read_json();
  EXPECT_EQ(state["busy"], true);
  EXPECT_EQ(state["latest"], "First, we");
}

TEST_F(ClaudeReplyTest, SeveralRepliesWithCodeNestedRepliesAndUserParts) {
  load("claude_replies");
  const Json state = read_json();
  EXPECT_EQ(state["busy"], false);  // its Stop button is disabled
  EXPECT_EQ(state["replyCount"], 9);
  // All nine replies are counted, but only the last six are returned, oldest first. A reply nested
  // in another appears twice: inside the outer reply's text and as an entry of its own.
  EXPECT_EQ(state["recent"], (Json{"Run this:\n\n```\npip install x\npip list\n```\n\nDone.",
                                   "Outer start Inner words", "Inner words",
                                   "```\nx = 1\n```\n\nsets x.", "Reply six.", "Reply seven."}));
  EXPECT_EQ(state["latest"], "Reply seven.");
}

TEST_F(ClaudeReplyTest, OnlyTheLastSixRepliesAreReadForText) {
  load("claude_replies");
  // Loading may read elements too, so the counters start again just before the call being
  // measured.
  desk().reset_counters();
  (void)read();
  // r1 lies before the last six, so neither its text nor the text's position may be fetched. Each
  // such read is a call to the accessibility service, and long chats would pay for replies nobody
  // sees.
  EXPECT_EQ(desk().reads_of("r1-text", "name"), 0u);
  EXPECT_EQ(desk().reads_of("r1-text", "rect"), 0u);
  EXPECT_EQ(desk().reads_of("r3-done", "name"), 1u);
  EXPECT_EQ(desk().reads_of("r3", "className"), 1u);  // the search's reading serves the text walk
  EXPECT_EQ(desk().reads_of("r3", "rect"), 1u);
}

TEST_F(ClaudeReplyTest, RepliesAreOrderedByTopWithUnreadableRectanglesFirst) {
  // The group's rectangle cannot be read, so it has no top to sort by and goes first although it
  // is last in the tree. b and b2 share the top 300 and must keep their tree order, which needs a
  // stable sort.
  Json lost = reply("lost", 0);
  lost["unreadable"] = {"rect"};
  load_json({{"processes", processes},
             {"windows",
              {claude_window("c", 101, "Claude",
                             {reply("b", 300), reply("a", 100), reply("b2", 300), lost})}}});
  EXPECT_EQ(read_json()["recent"], (Json{"lost", "a", "b", "b2"}));
}

TEST_F(ClaudeReplyTest, ReplyElementsAreRecognisedByWholeTokens) {
  // "one" carries both tokens of a pair, in any position among others, while "two" has half of the
  // pair. "three" only begins like a known class.
  load_json({{"processes", processes},
             {"windows",
              {claude_window(
                  "c", 101, "Claude",
                  {reply("one", 100, "x rounded-3xl y bg-surface-3"),
                   reply("two", 200, "rounded-3xl"), reply("three", 300, "font-claude-message-x"),
                   reply("four", 400, "font-user-message font-claude-response")})}}});
  // The fourth group counts as a reply through font-claude-response, but its user-message class
  // keeps its words out, which leaves an empty string.
  EXPECT_EQ(read_json()["recent"], (Json{"one", ""}));
}

TEST_F(ClaudeReplyTest, BusyNeedsALiveButtonNamedWithStop) {
  struct Case {
    Json button;
    bool busy;
  };
  Json disabled = element("Button", "Stop response");
  disabled["enabled"] = false;
  Json offscreen = element("Button", "Stopped");
  offscreen["offscreen"] = true;
  // The name is compared with its case, so "stop" does not count while "Stopped" does. The element
  // must also be a button, enabled and on screen.
  const std::vector<Case> cases = {{element("Button", "Stop response"), true},
                                   {element("Button", "Stopped"), true},
                                   {element("Button", "stop"), false},
                                   {element("Text", "Stop"), false},
                                   {disabled, false},
                                   {offscreen, false}};
  for (const auto& c : cases) {
    load_json(
        {{"processes", processes}, {"windows", {claude_window("c", 101, "Claude", {c.button})}}});
    EXPECT_EQ(read_json()["busy"], c.busy) << c.button.dump();
  }
}

TEST_F(ClaudeReplyTest, TextsMoreThanFortyLevelsDownAreNotRead) {
  Json deep = element("Text", "deep");
  Json shallow = element("Text", "shallow");
  // With 39 groups around it, "shallow" is 40 levels below the reply and is just within the limit.
  // "deep" has 40 groups around it, sits on level 41 and is left out.
  for (int level = 0; level < 39; ++level) shallow = element("Group", "", {shallow});
  for (int level = 0; level < 40; ++level) deep = element("Group", "", {deep});
  Json r = element("Group", "", {shallow, deep});
  r["className"] = "font-claude-response";
  load_json({{"processes", processes}, {"windows", {claude_window("c", 101, "Claude", {r})}}});
  EXPECT_EQ(read_json()["latest"], "shallow");
}

TEST_F(ClaudeReplyTest, ChoosesTheTypingTargetThenTheFrontVisibleClaudeWindowWithATitle) {
  Json hidden = claude_window("hidden", 100, "Claude", {reply("hidden", 10)});
  hidden["visible"] = false;
  // The list runs from the front to the back. Window 100 is invisible and 102 has a title of white
  // space only, so 103 is the first usable one.
  load_json({{"processes", processes},
             {"windows",
              {window("n", 501, 31, "Notes"), hidden,
               claude_window("blank", 102, " ", {reply("blank", 10)}),
               claude_window("front", 103, "Claude", {reply("front", 10)}),
               claude_window("back", 104, "Claude", {reply("back", 10)})}}});
  typing_target = 0;
  EXPECT_EQ(read_json()["latest"], "front");
  // A typing target that is still usable wins over windows in front of it. The later values each
  // break one condition and must fall back to the front window instead of failing.
  typing_target = 104;
  EXPECT_EQ(read_json()["latest"], "back");
  typing_target = 100;  // hidden since
  EXPECT_EQ(read_json()["latest"], "front");
  typing_target = 501;  // another program
  EXPECT_EQ(read_json()["latest"], "front");
  typing_target = 999;  // closed since
  EXPECT_EQ(read_json()["latest"], "front");
}

// A step of the window's walk that fails fails both searches of it: no replies rather than some
// of them, and busy only when the Stop button came before the failure.
TEST_F(ClaudeReplyTest, AFailedStepOfTheWalkFailsItsSearches) {
  Json broken = reply("second", 40);
  // The second reply itself can be read, but the step from it to the next element fails, so what
  // follows it is out of reach.
  broken["unreadable"] = {"nextSibling"};
  const Json stop = element("Button", "Stop response");
  struct Case {
    const char* what;
    Json children;
    std::string state;
  } const cases[] = {
      {"whole",
       {reply("first", 10), reply("second", 40), stop},
       R"({"busy":true,"replyCount":2,"latest":"second","recent":["first","second"]})"},
      {"the Stop button after the failing step",
       {reply("first", 10), broken, stop},
       R"({"busy":false,"replyCount":0,"latest":"","recent":[]})"},
      {"the Stop button before it",
       {stop, reply("first", 10), broken},
       R"({"busy":true,"replyCount":0,"latest":"","recent":[]})"},
  };
  for (const auto& c : cases) {
    load_json(
        {{"processes", processes}, {"windows", {claude_window("c", 101, "Claude", c.children)}}});
    // In the last case the search for the button has ended before the walk meets the bad step, so
    // busy is true. The search for replies has to go through the whole window and loses even the
    // first reply.
    EXPECT_EQ(read(), c.state) << c.what;
  }
}

// The desk's windows, with a walk down the z-order that misses the window 101: it came to the
// front while the walk was under way. The list taken at once has it.
class ZOrderMovingDuringAWalk final : public ForwardingWindowQueries {
 public:
  using ForwardingWindowQueries::ForwardingWindowQueries;
  // A walk would see 501 and then 0, the end of the order. Code using these two calls would miss
  // 101 and say that Claude is not open.
  WindowHandle top_window() override { return 501; }
  WindowHandle window_below(WindowHandle) override { return 0; }
  std::vector<WindowHandle> top_level_windows() override { return desktop().top_level_windows(); }
};

TEST_F(ClaudeReplyTest, TheWindowsAreListedAtOnceNotWalkedOneByOne) {
  load_json(
      {{"processes", processes},
       {"windows",
        {window("n", 501, 31, "Notes"), claude_window("c", 101, "Claude", {reply("hi", 10)})}}});
  ZOrderMovingDuringAWalk windows(desk());
  // Only the window queries are replaced; the other services still come from the desk and the
  // fixture.
  chat::ChatSystem moving{desk(), windows, desk(), desk(), clock, env, files, [] { return 0; }};
  const auto state = claude::read_claude_reply_state(moving);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(state->latest, "hi");
}

TEST_F(ClaudeReplyTest, Failures) {
  // The first window has the right title but the wrong program, the second the right program but
  // no title. Neither qualifies, so the app counts as not open.
  load_json({{"processes", processes},
             {"windows", {window("n", 501, 31, "Claude"), claude_window("blank", 102, "", {})}}});
  EXPECT_EQ(read(), "The Claude desktop app isn't open.");
  Json unreadable = claude_window("c", 101, "Claude", {});
  unreadable["elementFails"] = true;
  load_json({{"processes", processes}, {"windows", {unreadable}}});
  EXPECT_EQ(read(), "The Claude window could not be read.");
  load_json({{"processes", processes},
             {"windows", {claude_window("c", 101, "Claude", {})}},
             {"startFails", true}});
  EXPECT_EQ(read(), "Windows accessibility could not start.");
  load_json({{"processes", processes}, {"windows", {claude_window("c", 101, "Claude", {})}}});
  // A readable window without replies is a success with an empty state, not an error.
  EXPECT_EQ(read(), "{\"busy\":false,\"replyCount\":0,\"latest\":\"\",\"recent\":[]}");
}

}  // namespace
}  // namespace qm::test
