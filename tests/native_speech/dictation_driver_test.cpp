// The whole native side as a program: quillomead-driver, placed beside the scripted helper, takes
// the dictation commands on its standard input.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/stand_in_helper.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

TEST(DictationDriver, DrivesTheHelperFromCommandLines) {
  test::TempFolder folder;
  const auto app_folder = folder.path() / "app";
  test::StandInHelper helper(
      app_folder / "resources",
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " say {\"type\":\"speech\",\"text\":\"typed words\",\"isFinal\":true}\n"
      "on stop\n say {\"type\":\"stopped\"}\n"
      "at list-devices\n say {\"type\":\"device\",\"message\":\"Mic\"}\n");
  const auto driver = app_folder / std::filesystem::path(QM_DRIVER).filename();
  std::filesystem::copy_file(QM_DRIVER, driver);
  const std::string data = (folder.path() / "data").string();
#if defined(_WIN32)
  _putenv_s("LOCALAPPDATA", data.c_str());
#else
  ::setenv("LOCALAPPDATA", data.c_str(), 1);
#endif

  LaunchOptions options;
  options.program = driver;
  auto launched = system_process_launcher().launch(options);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  auto child = std::move(launched).value();
  for (const char* line :
       {R"({"id":1,"cmd":"prepare_native_dictation"})",
        R"({"id":2,"cmd":"start_native_dictation"})", R"({"id":3,"cmd":"stop_native_dictation"})",
        R"({"id":4,"cmd":"list_microphones"})"}) {
    ASSERT_TRUE(child->write_line(line).ok());
  }
  child->close_input();  // the driver then finishes its commands and runs the exit steps

  auto output = child->take_output();
  LineReader lines(*output, 8192);
  std::map<int, Json> replies;
  std::vector<Json> events;
  for (;;) {
    auto line = lines.next();
    ASSERT_TRUE(line.ok());
    if (!line->has_value()) break;
    const auto parsed = parse_json(**line);
    ASSERT_TRUE(parsed.has_value()) << **line;
    if (parsed->contains("id")) replies[(*parsed)["id"].get<int>()] = *parsed;
    if (parsed->contains("event")) events.push_back(*parsed);
  }
  ASSERT_TRUE(child->wait().ok());

  EXPECT_EQ(replies[1], parse_json(R"({"id":1,"ok":true,"value":null})"));
  EXPECT_EQ(replies[2], parse_json(R"({"id":2,"ok":true,"value":null})"));
  EXPECT_EQ(replies[3], parse_json(R"({"id":3,"ok":true,"value":null})"));
  EXPECT_EQ(replies[4], parse_json(R"({"id":4,"ok":true,"value":["Mic"]})"));
  EXPECT_EQ(events,
            std::vector<Json>{*parse_json(
                R"({"event":"native-speech","payload":{"text":"typed words","isFinal":true}})")});
  EXPECT_EQ(helper.received(), (std::vector<std::string>{"start", "stop", "exit"}));
}

}  // namespace
}  // namespace qm
