// The nine chat-app commands through the program's command table: arguments, answers, and what
// the Linux program (no chat-app windows) answers.
#include <gtest/gtest.h>

#include "app/app.h"
#include "chat_automation/chat_fixture.h"
#include "support/capture_responder.h"
#include "support/portable_sha256.h"

namespace qm::test {
namespace {

// A shell without windows: queries answer false, nullopt or an empty list, most actions report
// success without doing anything, and asking for a native handle fails. It is there because
// invoke() needs a Shell.
class NullShell final : public Shell {
 public:
  void emit(std::string_view, const Json&) override {}
  Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  bool has_window(std::string_view) override { return false; }
  Status create_window(const WindowDefinition&) override { return {}; }
  Status close_window(std::string_view) override { return {}; }
  Status set_always_on_top(std::string_view, bool) override { return {}; }
  Result<WindowHandle> native_window_handle(std::string_view) override { return fail("none"); }
  std::optional<Rect> outer_rect(std::string_view) override { return std::nullopt; }
  std::optional<double> scale_factor(std::string_view) override { return std::nullopt; }
  std::vector<Monitor> monitors() override { return {}; }
  void exit(int) override {}
};

// The order matters: the first test compares this list with the command table as a sequence, not
// as a set.
const std::vector<std::string> kChatCommands = {"claude_reply_state",
                                                "streaming_reply",
                                                "insert_conversation_draft",
                                                "clear_conversation_draft",
                                                "send_conversation_message",
                                                "conversation_target_status",
                                                "conversation_is_foreground",
                                                "conversation_response_state",
                                                "copy_latest_conversation_response"};

// Sends each command by name through App::invoke and turns the reply into one string, so that a
// test can compare values and errors in the same way.
class ChatCommandsTest : public ChatTest {
 protected:
  // "value <json>" or "error <sentence>".
  std::string call(App& app, const std::string& name, Json args = Json::object()) {
    // The command answers into this responder, and the answer is read from it after invoke() has
    // returned. The bool from invoke() is checked separately and is not the answer.
    auto capture = std::make_shared<CaptureResponder>();
    EXPECT_TRUE(app.invoke(shell, {name, std::move(args), capture, "main"}));
    const Reply reply = capture->get();
    if (const auto* error = std::get_if<Error>(&reply.body)) return "error " + error->message;
    // A reply that is not an Error must hold Json; std::get throws if it holds anything else.
    return "value " + dump_json(std::get<Json>(reply.body));
  }
  // Load a fixture before calling this, since desk() dereferences the loaded desktop. The app
  // keeps pointers to that desktop and loading again replaces it, so an app must not be used after
  // a later load.
  std::unique_ptr<App> app_over_fixture() {
    // The same fake fills all four chat slots, as it does in the fixture's own ChatSystem, so
    // whatever is done through one slot shows up in desk().
    return std::make_unique<App>(AppPlatform{.env = env,
                                             .clock = clock,
                                             .chat = {&desk(), &desk(), &desk(), &desk()},
                                             .files = files,
                                             .sha256 = sha256});
  }

  // As members, these outlive the apps, which are locals of the tests.
  test::PortableSha256 sha256;
  NullShell shell;
};

TEST_F(ChatCommandsTest, StandInTableOrder) {
  // The test looks at command names alone, so an empty desktop is enough; it is loaded because the
  // app needs one to point at.
  load_json({{"windows", Json::array()}});
  const auto app = app_over_fixture();
  std::vector<std::string> chat;
  // Filtering keeps the table's own order, so other commands may stand between the chat commands
  // without failing the test.
  for (const auto& name : app->commands().names()) {
    if (std::find(kChatCommands.begin(), kChatCommands.end(), name) != kChatCommands.end())
      chat.push_back(name);
  }
  EXPECT_EQ(chat, kChatCommands);
}

// One app runs all the commands in turn. Those that only read the window come before the ones that
// change the message box, and the last call shows that the latest reply is still the same after a
// message was sent.
TEST_F(ChatCommandsTest, AnswersOnAClaudeWindow) {
  load("claude_idle");
  const auto app = app_over_fixture();
  // The doubled backslashes are deliberate: the reply is compared inside dumped JSON, where a line
  // break is written as a backslash and an n.
  const std::string reply = "A prime is a whole number.\\n\\nIt has two divisors.";
  EXPECT_EQ(call(*app, "claude_reply_state"),
            "value {\"busy\":false,\"replyCount\":1,\"latest\":\"" + reply + "\",\"recent\":[\"" +
                reply + "\"]}");
  // A null target is accepted here, and other calls leave the key out; in both cases the command
  // picks the app itself.
  EXPECT_EQ(call(*app, "conversation_target_status", {{"target", nullptr}}),
            "value {\"found\":true,\"ready\":true,\"name\":\"Claude\",\"label\":\"Claude \u2014 "
            "desktop app\",\"detail\":\"Claude is open and its message box is ready.\"}");
  EXPECT_EQ(call(*app, "conversation_is_foreground", {{"target", "claude"}}), "value true");
  EXPECT_EQ(call(*app, "conversation_response_state"),
            "value {\"busy\":false,\"hasCompletedResponse\":true,\"completedResponseCount\":1}");
  // Unlike the latest reply, this text includes the user's question and joins the paragraphs with
  // single spaces instead of line breaks.
  EXPECT_EQ(call(*app, "streaming_reply"),
            "value \"What is a prime? A prime is a whole number. It has two divisors.\"");
  // A command that has nothing to return answers null on success, so "value null" means that it
  // worked.
  EXPECT_EQ(call(*app, "insert_conversation_draft", {{"draft", "Hello"}}), "value null");
  EXPECT_EQ(call(*app, "clear_conversation_draft", {{"target", "claude"}}), "value null");
  EXPECT_EQ(call(*app, "send_conversation_message", {{"draft", "Hello"}, {"target", "claude"}}),
            "value null");
  EXPECT_EQ(call(*app, "copy_latest_conversation_response"), "value \"" + reply + "\"");
}

TEST_F(ChatCommandsTest, ArgumentsAreRefusedBeforeAnyWindowIsSearched) {
  load("claude_idle");
  const auto app = app_over_fixture();
  EXPECT_EQ(call(*app, "conversation_is_foreground", {{"target", 3}}),
            "error invalid args `target` for command `conversation_is_foreground`: invalid type: "
            "integer `3`, expected a string");
  EXPECT_EQ(call(*app, "send_conversation_message", {{"target", "claude"}}),
            "error invalid args `draft` for command `send_conversation_message`: command "
            "send_conversation_message missing required key draft");
  // Both arguments have the wrong type, but just the draft is named, because the first bad
  // argument ends the command.
  EXPECT_EQ(call(*app, "insert_conversation_draft", {{"draft", 1}, {"target", 2}}),
            "error invalid args `draft` for command `insert_conversation_draft`: invalid type: "
            "integer `1`, expected a string");
  // With no log line and no action on the desktop, all three calls must have ended while their
  // arguments were being read.
  EXPECT_TRUE(log_lines().empty());
  EXPECT_TRUE(desk().actions().empty());
}

// The fake throws on start. The first command passes the sentence on as an error, while the status
// command answers with a value that has found and ready false and the sentence in detail, so its
// caller can read a record even then.
TEST_F(ChatCommandsTest, AbnormalEndAnswersTheFixedSentenceAndTheStatusStaysARecord) {
  load_json({{"windows", Json::array()}, {"startThrows", true}});
  const auto app = app_over_fixture();
  EXPECT_EQ(call(*app, "conversation_response_state"),
            "error Windows accessibility stopped unexpectedly. Please try again.");
  EXPECT_EQ(
      call(*app, "conversation_target_status"),
      "value {\"found\":false,\"ready\":false,\"name\":\"\",\"label\":\"Claude, ChatGPT, or "
      "Codex\",\"detail\":\"Windows accessibility stopped unexpectedly. Please try again.\"}");
}

// What the Linux program answers: it has no chat-app windows.
TEST_F(ChatCommandsTest, WithoutChatAppWindowsEveryCommandSaysTheAppIsNotOpen) {
  // No chat member is given, so it keeps its default, and no fixture is loaded for this test.
  App app(AppPlatform{.env = env, .clock = clock, .files = files, .sha256 = sha256});
  const std::string neither = "Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.";
  // This command takes no target and names Claude alone. The calls below without a target name all
  // the apps that could have been meant.
  EXPECT_EQ(call(app, "claude_reply_state"), "error The Claude desktop app isn't open.");
  EXPECT_EQ(call(app, "streaming_reply"), "error " + neither);
  EXPECT_EQ(call(app, "insert_conversation_draft", {{"draft", "hi"}}), "error " + neither);
  EXPECT_EQ(call(app, "clear_conversation_draft"), "error " + neither);
  EXPECT_EQ(call(app, "send_conversation_message", {{"draft", "hi"}}), "error " + neither);
  EXPECT_EQ(call(app, "conversation_is_foreground", {{"target", "claude"}}),
            "error The Claude desktop window is not open.");
  // A codex target is reported under the name of the ChatGPT window.
  EXPECT_EQ(call(app, "conversation_response_state", {{"target", "codex"}}),
            "error The ChatGPT desktop window is not open.");
  EXPECT_EQ(call(app, "copy_latest_conversation_response", {{"target", "antigravity"}}),
            "error The Antigravity IDE window is not open.");
  // As after an abnormal end, the status is a value and not an error: the sentence that the other
  // commands return as an error is placed in detail.
  EXPECT_EQ(call(app, "conversation_target_status"),
            "value {\"found\":false,\"ready\":false,\"name\":\"\",\"label\":\"Claude, ChatGPT, "
            "Codex, or Antigravity IDE\",\"detail\":\"" +
                neither + "\"}");
}

}  // namespace
}  // namespace qm::test
