// The native side as a program, over a Claude window loaded from a fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "support/driver_program.h"
#include "support/fake_accessibility.h"

namespace qm::test {
namespace {

// Starts the driver program on a fixture, sends it two commands as JSON lines and checks the
// answers, so the argument, the line protocol and the chat commands are tested together. Anything
// printed that is not JSON fails the test.
TEST(FixtureDriver, AnswersTheChatCommandsFromItsStandardInput) {
  DriverProgram driver(QM_FIXTURE_DRIVER);
  ASSERT_TRUE(driver.start({chat_fixture("claude_replies").string()}));

  auto answers = driver_answers(
      driver.run({R"({"id":1,"cmd":"claude_reply_state"})",
                  R"({"id":2,"cmd":"conversation_response_state","args":{"target":"claude"}})"}));
  auto& replies = answers.replies;

  EXPECT_EQ(answers.not_json, std::vector<std::string>{});
  ASSERT_EQ(replies.size(), 2u);
  // Answers are looked up by command id, not position. The nine replies here and the three
  // completed responses below are different counts over the same window.
  EXPECT_EQ(replies[1]["value"]["replyCount"], 9);
  EXPECT_EQ(replies[1]["value"]["latest"], "Reply seven.");
  EXPECT_EQ(replies[2]["value"],
            (Json{{"busy", true}, {"hasCompletedResponse", true}, {"completedResponseCount", 3}}));
}

}  // namespace
}  // namespace qm::test
