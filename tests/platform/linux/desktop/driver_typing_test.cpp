// The command driver, with the desktop of the display, captures and types into another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "common/json.h"
#include "platform/system_desktop.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/test_display.h"
#include "text_window.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// The driver runs as a child process and takes one JSON request per line, answering with a line
// that carries the same id. The test opens a desktop of its own to move the focus and watch it, so
// the driver has to find out by itself which window is in front.
TEST(DriverTyping, CapturesAndTypesIntoAnotherProgram) {
  if (std::getenv("DISPLAY") == nullptr) QM_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // This folder becomes LOCALAPPDATA before the driver starts, so the state file the driver writes
  // lands where the test reads it back.
  TempFolder folder;
  ::setenv("LOCALAPPDATA", folder.str().c_str(), 1);

  TextWindow editor("Notes — draft");
  ASSERT_TRUE(editor.ok());
  ChildProcess driver({QM_DRIVER});
  ASSERT_TRUE(driver.running());
  // A request left unanswered for 20 s yields "(no answer)", so the comparison fails with readable
  // text.
  const auto call = [&](const std::string& request) {
    driver.write_line(request);
    return driver.read_line(20s).value_or("(no answer)");
  };

  driver.write_line(R"({"id":0,"cmd":"set_talk_state","args":{"talking":true}})");
  ASSERT_EQ(driver.read_line(20s), R"({"id":0,"ok":true,"value":null})");
  // Read without waiting: the file must already hold the new state when the answer arrives.
  EXPECT_NE(read_bytes(folder.path() / "Quillomead" / "talk-state.json").find("\"talking\":true"),
            std::string::npos);

  // The user clicks into the editor.
  const auto desktop = open_system_desktop();
  const auto services = desktop->services();
  services.actions->set_foreground(editor.window());
  const auto front_by = std::chrono::steady_clock::now() + 5s;
  // The change of focus may show only later, so wait up to 5 s. A timeout is not reported here;
  // the title expected from the capture tells whether the editor was in front.
  while (services.windows->foreground_window() != editor.window() &&
         std::chrono::steady_clock::now() < front_by) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(call(R"({"id":1,"cmd":"capture_typing_target"})"),
            R"({"id":1,"ok":true,"value":{"title":"Notes — draft","isClaude":false}})");
  // Another window comes to the front; the return brings the editor back.
  TextWindow other("Other");
  ASSERT_TRUE(other.ok());
  services.actions->set_foreground(other.window());
  const auto other_by = std::chrono::steady_clock::now() + 5s;
  while (services.windows->foreground_window() != other.window() &&
         std::chrono::steady_clock::now() < other_by) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(call(R"({"id":2,"cmd":"return_to_typing_target"})"),
            R"({"id":2,"ok":true,"value":null})");
  EXPECT_EQ(
      call(
          R"({"id":3,"cmd":"type_into_typing_target","args":{"text":"Grüße, 世界 🎤","pressEnter":false}})"),
      R"({"id":3,"ok":true,"value":null})");
  EXPECT_EQ(call(R"({"id":4,"cmd":"mark_talk_released"})"), R"({"id":4,"ok":true,"value":null})");
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The driver's answer does not prove that the editor has handled the keys yet, hence the
  // polling. The last text read is kept for the comparison.
  while ((text = editor.text()) != "Grüße, 世界 🎤" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(text, "Grüße, 世界 🎤");
  EXPECT_EQ(other.text(), "");
  driver.close_input();
  EXPECT_EQ(driver.read_line(10s), std::nullopt);  // the driver ends at the end of its input
}

}  // namespace
}  // namespace qm::test
