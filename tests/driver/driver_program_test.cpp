// quillomead-driver as a program under load: requests answered on the main thread, on the blocking
// pool and from tasks, and the helper's events, all at once on one standard output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/driver_program.h"
#include "support/stand_in_helper.h"

namespace qm {
namespace {

// The driver, placed beside the scripted helper.
struct DriverWithHelper {
  test::DriverProgram driver{QM_DRIVER};
  test::StandInHelper helper;
  bool started;

  explicit DriverWithHelper(const std::string& script)
      : helper(driver.app_folder() / "resources", script), started(driver.start()) {}
  std::vector<std::string> run(const std::vector<std::string>& requests) {
    return driver.run(requests);
  }
};

std::string request(int id, const std::string& command, const std::string& args = "{}") {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + command + R"(","args":)" + args + "}";
}

TEST(DriverProgram, EveryLineIsWholeAndEveryRequestIsAnsweredOnceUnderLoad) {
  constexpr int kSpeechEvents = 3000;
  DriverWithHelper driver(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " flood " +
      std::to_string(kSpeechEvents) +
      " {\"type\":\"speech\",\"text\":\"word {n}\",\"isFinal\":false}\n"
      "at list-devices\n say {\"type\":\"device\",\"message\":\"Mic\"}\n");
  ASSERT_TRUE(driver.started);

  // After the helper has started to flood its events: requests of every mode, interleaved.
  std::vector<std::string> requests = {request(1, "start_native_dictation")};
  constexpr int kRequests = 4000;
  for (int id = 2; id <= kRequests; ++id) {
    switch (id % 6) {
      case 0:
#if defined(_WIN32)
        // Windows has a desktop here, whose copy chord waits for the keys: one at a time.
        requests.push_back(request(id, "return_to_typing_target"));  // the blocking pool
#else
        requests.push_back(request(id, "send_copy_hotkey"));  // the blocking pool, no display
#endif
        break;
      case 1:
        requests.push_back(request(id, "type_into_typing_target"));  // refused inside its task
        break;
      case 2:
        requests.push_back(request(id, "mark_talk_released"));  // the main thread
        break;
      case 3:
        requests.push_back(request(id, "no_such_command"));
        break;
      case 4:
        requests.push_back(id % 400 == 4 ? request(id, "list_microphones")  // a child process
                                         : request(id, "microphone_choice"));
        break;
      default:
        requests.push_back("{\"id\":" + std::to_string(id) + ",\"cmd\":" + "[[[[\"x\"]]]]}");
        break;
    }
  }
  const auto lines = driver.run(requests);

  std::map<int, int> answers;
  int events = 0;
  for (const auto& line : lines) {
    const auto parsed = parse_json(line);
    ASSERT_TRUE(parsed && parsed->is_object()) << "not one JSON object: " << line.substr(0, 300);
    if (parsed->contains("event")) {
      EXPECT_EQ((*parsed)["event"], "native-speech") << line;
      ++events;
      continue;
    }
    ASSERT_TRUE(parsed->contains("id") && (*parsed)["id"].is_number_integer()) << line;
    ++answers[(*parsed)["id"].get<int>()];
  }
  std::string not_once;  // "<id>x<times>" for every id not answered exactly once
  for (int id = 1; id <= kRequests; ++id) {
    if (answers[id] != 1) not_once += " " + std::to_string(id) + "x" + std::to_string(answers[id]);
  }
  EXPECT_EQ(not_once, "");
  EXPECT_EQ(answers.size(), static_cast<std::size_t>(kRequests));
  EXPECT_EQ(events, kSpeechEvents);
}

}  // namespace
}  // namespace qm
