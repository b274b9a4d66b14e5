// Target status, foreground, and the response state read from the buttons.
#include <gtest/gtest.h>

#include "chat_automation/chat_builders.h"
#include "chat_automation/chat_fixture.h"
#include "chat_automation/response_state.h"
#include "chat_automation/target_status.h"

namespace qm::test {
namespace {

// Checks what the app reports about a target without changing it: whether it is open and ready,
// whether it is in front, and whether it is writing or has finished responses. The helpers flatten
// each answer to a string, with errors as their bare message. Status has no error path of its own:
// every failure becomes a record whose detail is the sentence shown to the user, and whether the
// app was found is read back from that sentence.
class StatusTest : public ChatTest {
 protected:
  // Comparing the dumped text pins the order of the fields as well as their values.
  std::string status(const std::optional<std::string>& target = std::nullopt) {
    return dump_json(chat::target_status(system(), target).to_json());
  }
  // A failure gives its message, so it cannot be mistaken for "false", which means the window was
  // found but is not in front.
  std::string foreground(const std::optional<std::string>& target) {
    const auto front = chat::target_is_foreground(system(), target);
    return front ? (*front ? "true" : "false") : front.error().message;
  }
  std::string state(const std::optional<std::string>& target = std::nullopt) {
    const auto answer = chat::response_state(system(), target);
    return answer ? dump_json(answer->to_json()) : answer.error().message;
  }
};

TEST_F(StatusTest, ReadyClaude) {
  load("claude_idle");
  EXPECT_EQ(status(),
            "{\"found\":true,\"ready\":true,\"name\":\"Claude\",\"label\":\"Claude \u2014 desktop "
            "app\",\"detail\":\"Claude is open and its message box is ready.\"}");
}

TEST_F(StatusTest, FailureRecords) {
  load_json({{"windows", Json::array()}});
  EXPECT_EQ(status(),
            "{\"found\":false,\"ready\":false,\"name\":\"\",\"label\":\"Claude, ChatGPT, Codex, or "
            "Antigravity IDE\",\"detail\":\"Neither Claude, ChatGPT, Codex, nor Antigravity IDE is "
            "open.\"}");
  load("chatgpt");
  // The window exists but shows the other mode, so it is found and not ready. The name stays empty
  // and the label stays the general one, even though the detail names the app.
  EXPECT_EQ(chat::target_status(system(), "codex").to_json(),
            (Json{{"found", true},
                  {"ready", false},
                  {"name", ""},
                  {"label", "Claude, ChatGPT, Codex, or Antigravity IDE"},
                  {"detail", "ChatGPT is open, but it is showing ChatGPT rather than Codex."}}));
  // This window has a matching title and process but no children, so the search gets as far as the
  // app and then misses its message box.
  load_json({{"processes", {process(21, "C:\\Antigravity\\Antigravity.exe")}},
             {"windows", {window("ide", 401, 21, "x - Antigravity IDE")}}});
  const auto missing_box = chat::target_status(system(), std::nullopt);
  EXPECT_TRUE(missing_box.found);
  EXPECT_EQ(missing_box.name, "");
  EXPECT_EQ(missing_box.detail, "Antigravity is open, but its message box is not ready yet.");
  load_json({{"windows", Json::array()}, {"startFails", true}});
  EXPECT_EQ(chat::target_status(system(), std::nullopt).detail,
            "Windows accessibility could not start.");
  EXPECT_FALSE(chat::target_status(system(), std::nullopt).found);
}

TEST_F(StatusTest, FoundIsReadFromTheSentence) {
  // Looking for "is open" alone would not do: the "Neither" sentence contains it and still means
  // nothing was found. Several ready windows also count as not found, since no single one was
  // chosen. Changing the wording of a message can therefore change this flag.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"The Claude chat app is open, but its message box is not ready yet.", true},
      {"More than one ChatGPT window is ready. Bring the one you want to the front and try again.",
       false},
      {"The ChatGPT desktop app is not open.", false},
      {"Focused is open, but its message box is not ready yet.", true},
      {"Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.", false},
  };
  for (const auto& [sentence, found] : cases)
    EXPECT_EQ(chat::failed_status(sentence).found, found) << sentence;
  // This record has its own label, which lists three apps where the failures above list four.
  EXPECT_EQ(chat::stopped_status().to_json(),
            (Json{{"found", false},
                  {"ready", false},
                  {"name", ""},
                  {"label", "Claude, ChatGPT, or Codex"},
                  {"detail", "Windows accessibility stopped unexpectedly. Please try again."}}));
}

TEST_F(StatusTest, Foreground) {
  load("claude_idle");
  EXPECT_EQ(foreground("claude"), "true");
  // Claude is still open here; only the front window changes, so the answer is false and not an
  // error.
  desk().set_foreground("bar");
  EXPECT_EQ(foreground("claude"), "false");
  load("editor");
  EXPECT_EQ(foreground("focused"), "true");
  Json fixture = chat_fixture_json("antigravity");
  // Without its handle the window cannot be compared with the one in front, so the question fails
  // instead of being answered "false".
  fixture["windows"][0]["element"]["unreadable"] = {"handle"};
  load_json(fixture);
  EXPECT_EQ(foreground("antigravity"), "Antigravity's Windows handle is unavailable.");
}

TEST_F(StatusTest, ResponseStateCountsStopAndCopyButtonsByApp) {
  load("claude_writing");
  // Busy and completed are independent: a response being written does not hide the one finished
  // before it.
  EXPECT_EQ(state(), "{\"busy\":true,\"hasCompletedResponse\":true,\"completedResponseCount\":1}");
  load("claude_replies");  // a disabled Stop counts; Copy code does not
  EXPECT_EQ(state("claude"),
            "{\"busy\":true,\"hasCompletedResponse\":true,\"completedResponseCount\":3}");
  load("codex");  // "Stop streaming" is not "stop"
  EXPECT_EQ(state("codex"),
            "{\"busy\":false,\"hasCompletedResponse\":false,\"completedResponseCount\":0}");
  load("antigravity");  // "Copy" alone is not "copy response"
  EXPECT_EQ(state("antigravity"),
            "{\"busy\":false,\"hasCompletedResponse\":true,\"completedResponseCount\":1}");
  load("chatgpt");
  EXPECT_EQ(state("chatgpt"),
            "{\"busy\":false,\"hasCompletedResponse\":true,\"completedResponseCount\":1}");
  const auto lines = log_lines();
  // The log is kept across loads, so its first line is still from the first call above, the only
  // one without a target.
  EXPECT_EQ(lines.front(), "response_state target=None");
  for (const auto& line : lines) EXPECT_FALSE(line.starts_with("matching_buttons")) << line;
}

TEST_F(StatusTest, ResponseStateOfAWindowWithoutButtons) {
  load("editor");
  // A window without buttons is a valid answer of zeros. Only a missing window, as below, is an
  // error.
  EXPECT_EQ(state("focused"),
            "{\"busy\":false,\"hasCompletedResponse\":false,\"completedResponseCount\":0}");
  load_json({{"windows", Json::array()}});
  EXPECT_EQ(state(), "Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.");
}

}  // namespace
}  // namespace qm::test
