// The whole native side as a program: quillomead-driver, placed beside the scripted helper, takes
// the dictation commands on its standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "support/driver_program.h"
#include "support/stand_in_helper.h"

namespace qm {
namespace {

// Runs the built driver as a real process, so command parsing, the pipes and the reader thread
// work together here without the in-memory fakes.
TEST(DictationDriver, DrivesTheHelperFromCommandLines) {
  test::DriverProgram driver(QM_DRIVER);
  // The script has to be in the driver's resource folder before the driver starts.
  test::StandInHelper helper(
      driver.app_folder() / "resources",
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " say {\"type\":\"speech\",\"text\":\"typed words\",\"isFinal\":true}\n"
      "on stop\n say {\"type\":\"stopped\"}\n"
      "at list-devices\n say {\"type\":\"device\",\"message\":\"Mic\"}\n");
  ASSERT_TRUE(driver.start());

  auto answers = test::driver_answers(driver.run(
      {R"({"id":1,"cmd":"prepare_native_dictation"})", R"({"id":2,"cmd":"start_native_dictation"})",
       R"({"id":3,"cmd":"stop_native_dictation"})", R"({"id":4,"cmd":"list_microphones"})"}));

  EXPECT_EQ(answers.not_json, std::vector<std::string>{});
  // Replies are looked up by the id of their command, while events carry no id and are collected
  // apart.
  EXPECT_EQ(answers.replies[1], parse_json(R"({"id":1,"ok":true,"value":null})"));
  EXPECT_EQ(answers.replies[2], parse_json(R"({"id":2,"ok":true,"value":null})"));
  EXPECT_EQ(answers.replies[3], parse_json(R"({"id":3,"ok":true,"value":null})"));
  EXPECT_EQ(answers.replies[4], parse_json(R"({"id":4,"ok":true,"value":["Mic"]})"));
  EXPECT_EQ(answers.events,
            std::vector<Json>{*parse_json(
                R"({"event":"native-speech","payload":{"text":"typed words","isFinal":true}})")});
  // "exit" is sent although no command asks for it, as the driver ends. list_microphones leaves no
  // line here, because its answer comes from the script's "at list-devices" part and not from a
  // line on the helper's input.
  EXPECT_EQ(helper.received(), (std::vector<std::string>{"start", "stop", "exit"}));
}

}  // namespace
}  // namespace qm
