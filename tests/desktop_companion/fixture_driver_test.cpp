// The native side as a program, over a Claude window loaded from a fixture.
#include <gtest/gtest.h>

#include <map>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/fake_accessibility.h"

namespace qm::test {
namespace {

TEST(FixtureDriver, AnswersTheChatCommandsFromItsStandardInput) {
  LaunchOptions options;
  options.program = QM_FIXTURE_DRIVER;
  options.arguments = {chat_fixture("claude_replies").string()};
  auto launched = system_process_launcher().launch(options);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  auto child = std::move(launched).value();
  ASSERT_TRUE(child->write_line(R"({"id":1,"cmd":"claude_reply_state"})").ok());
  ASSERT_TRUE(
      child
          ->write_line(R"({"id":2,"cmd":"conversation_response_state","args":{"target":"claude"}})")
          .ok());
  child->close_input();

  auto output = child->take_output();
  LineReader lines(*output, 65536);
  std::map<int, Json> replies;
  for (;;) {
    auto line = lines.next();
    ASSERT_TRUE(line.ok());
    if (!line->has_value()) break;
    const auto parsed = parse_json(**line);
    ASSERT_TRUE(parsed.has_value()) << **line;
    if (parsed->contains("id")) replies[(*parsed)["id"].get<int>()] = *parsed;
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["value"]["replyCount"], 9);
  EXPECT_EQ(replies[1]["value"]["latest"], "Reply seven.");
  EXPECT_EQ(replies[2]["value"],
            (Json{{"busy", true}, {"hasCompletedResponse", true}, {"completedResponseCount", 3}}));
}

}  // namespace
}  // namespace qm::test
