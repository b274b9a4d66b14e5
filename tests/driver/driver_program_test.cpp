// quillomead-driver as a program under load: requests answered on the main thread, on the blocking
// pool and from tasks, and the helper's events, all at once on one standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/stand_in_helper.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// The driver, placed beside the scripted helper, with its own data folder and no display.
struct DriverProgram {
  test::TempFolder folder;
  std::unique_ptr<test::StandInHelper> helper;
  std::unique_ptr<Child> child;

  explicit DriverProgram(const std::string& script) {
    const auto app_folder = folder.path() / "app";
    helper = std::make_unique<test::StandInHelper>(app_folder / "resources", script);
    const auto driver = app_folder / std::filesystem::path(QM_DRIVER).filename();
    std::filesystem::copy_file(QM_DRIVER, driver);
    set_env("LOCALAPPDATA", (folder.path() / "data").string());
#if !defined(_WIN32)
    ::unsetenv("DISPLAY");  // nothing here may press keys on a display that other tests use
#endif
    LaunchOptions options;
    options.program = driver;
    auto launched = system_process_launcher().launch(options);
    EXPECT_TRUE(launched.ok()) << (launched.ok() ? "" : launched.error().message);
    if (launched) child = std::move(launched).value();
  }
  ~DriverProgram() {
    if (child) {
      (void)child->terminate();
      (void)child->wait();
    }
  }

  // Writes the requests from a thread of its own, so that the driver is never stuck writing
  // answers that nobody reads, then reads every output line until the driver ends.
  std::vector<std::string> run(const std::vector<std::string>& requests) {
    std::thread writer([this, &requests] {
      for (const auto& request : requests) {
        if (!child->write_line(request)) break;
      }
      child->close_input();
    });
    std::vector<std::string> lines;
    auto output = child->take_output();
    LineReader reader(*output, 8192);
    for (;;) {
      auto line = reader.next();
      if (!line.ok() || !line->has_value()) break;
      lines.push_back(std::move(**line));
    }
    writer.join();
    EXPECT_TRUE(child->wait().ok());
    return lines;
  }
};

std::string request(int id, const std::string& command, const std::string& args = "{}") {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + command + R"(","args":)" + args + "}";
}

TEST(DriverProgram, EveryLineIsWholeAndEveryRequestIsAnsweredOnceUnderLoad) {
  constexpr int kSpeechEvents = 3000;
  DriverProgram driver(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " flood " +
      std::to_string(kSpeechEvents) +
      " {\"type\":\"speech\",\"text\":\"word {n}\",\"isFinal\":false}\n"
      "at list-devices\n say {\"type\":\"device\",\"message\":\"Mic\"}\n");
  ASSERT_TRUE(driver.child);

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
