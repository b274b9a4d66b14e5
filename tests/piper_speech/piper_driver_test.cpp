// quillomead-driver, placed beside the Piper stand-in, answers synthesize_piper_speech with the
// WAV file's bytes, and a Piper that misbehaves holds up neither the program nor its memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/json.h"
#include "support/driver_program.h"
#include "support/eventually.h"
#include "support/scoped_variable.h"
#include "support/stand_in_piper.h"

#if !defined(_WIN32)
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string speech_request(int id, const std::string& text = "Hello there.") {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"synthesize_piper_speech","args":{"text":")" +
         text + R"(","rate":1}})";
}

// The reply carries a WAV file of the stand-in.
void expect_wav_reply(const Json& reply) {
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const auto wav = base64_decode(reply["value"]["bytes"].get<std::string>());
  ASSERT_TRUE(wav.has_value());
  ASSERT_GT(wav->size(), 44u);
  EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
}

TEST(PiperDriver, SynthesizePiperSpeechAnswersWavBytes) {
  test::DriverProgram driver(QM_DRIVER);
  test::StandInPiper piper(driver.app_folder() / "piper");
  ASSERT_TRUE(driver.start());

  auto answers = test::driver_answers(driver.run(
      {R"({"id":1,"cmd":"synthesize_piper_speech","args":{"text":"Hello there.","rate":1}})",
       R"({"id":2,"cmd":"synthesize_piper_speech","args":{"text":" \n ","rate":1}})",
       R"({"id":3,"cmd":"synthesize_piper_speech","args":{"text":"Again.","rate":0.8,"voice":"none.onnx"}})"}));
  auto& replies = answers.replies;

  EXPECT_EQ(answers.not_json, std::vector<std::string>{});
  for (const int id : {1, 3}) expect_wav_reply(replies[id]);
  EXPECT_EQ(replies[2],
            parse_json(R"({"id":2,"ok":false,"error":"There is no text to read aloud."})"));
  EXPECT_EQ(piper.server_launches().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(driver.folder() / "roaming" /
                                            "com.vessimoran.quillomead" / "voices"));
}

TEST(PiperDriver, SpeechStuckOnAServerThatNeverAnswersLeavesOtherCommandsPrompt) {
  test::DriverProgram driver(QM_DRIVER);
  test::set_variable("USERPROFILE", (driver.folder() / "profile").string());
  // The server reads every request and never answers: each one waits its 30 s.
  test::StandInPiper piper(driver.app_folder() / "piper", "server: ignore\n");
  ASSERT_TRUE(driver.start());

  // More speech requests than the blocking pool has threads, then two other slow commands.
  constexpr int kStuck = 70;
  for (int id = 1; id <= kStuck; ++id) ASSERT_TRUE(driver.send(speech_request(id)));
  ASSERT_TRUE(driver.send(R"({"id":101,"cmd":"recent_claude_texts"})"));
  ASSERT_TRUE(driver.send(R"({"id":102,"cmd":"list_microphones"})"));

  // The two answer in either order.
  auto lines = driver.read_until_reply(101);
  if (!test::driver_answers(lines).replies.contains(102)) {
    const auto more = driver.read_until_reply(102);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  auto answers = test::driver_answers(lines);

  // Both answer while every speech request still waits on the server.
  EXPECT_EQ(answers.replies.size(), 2u);
  EXPECT_EQ(answers.replies[101], parse_json(R"({"id":101,"ok":true,"value":[]})"));
  EXPECT_TRUE(answers.replies[102].contains("ok")) << answers.replies[102].dump();
  // The speech requests did reach the server that never answers.
  EXPECT_TRUE(test::eventually([&] { return !piper.logged("text").empty(); }));
  EXPECT_FALSE(piper.server_launches().empty());
}

#if !defined(_WIN32)
// The Piper files left in a temporary folder.
std::vector<std::string> piper_files_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.rfind("vessimoran-piper-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Whether the process runs: it exists and is no zombie left for its parent to reap.
bool process_runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state = line.rfind(')');
  return stat && state != std::string::npos && line.size() > state + 2 && line[state + 2] != 'Z' &&
         line[state + 2] != 'X';
}

TEST(PiperDriver, AOneShotRunThatLeavesAProcessHoldingItsErrorOutputAnswersOnceItEnds) {
  test::DriverProgram driver(QM_DRIVER);
  const auto temp = driver.folder() / "tmp";
  fs::create_directories(temp);
  const test::ScopedVariable temporary("TMPDIR", temp.native());  // a folder of the test's own
  // The server ends at once; the one-shot run starts a process in a session of its own that
  // holds its error output for a minute, writes a good WAV file and exits with 0.
  test::StandInPiper piper(driver.app_folder() / "piper",
                           "server start: quit 1\n"
                           "one-shot: warn Loaded.\n"
                           "one-shot: holder 60000\n"
                           "one-shot: wav\n");
  ASSERT_TRUE(driver.start());
  ASSERT_TRUE(driver.send(speech_request(1)));
  auto answers = test::driver_answers(driver.read_until_reply(1));

  const auto holders = piper.logged("holder");
  ASSERT_EQ(holders.size(), 1u);
  const auto holder = static_cast<pid_t>(std::stol(holders[0]));
  // The answer came while the process still holds the error output.
  EXPECT_TRUE(process_runs(holder));
  ::kill(holder, SIGKILL);
  expect_wav_reply(answers.replies[1]);
  EXPECT_EQ(piper.one_shot_launches().size(), 1u);
  EXPECT_EQ(piper_files_in(temp), std::vector<std::string>{});
}
#endif

TEST(PiperDriver, AFailedOneShotRunIsToldWithTheLast64KiBOfItsErrorOutput) {
  test::DriverProgram driver(QM_DRIVER);
  // 800,000 bytes of lines of "x", then a last line; the run fails.
  test::StandInPiper piper(driver.app_folder() / "piper",
                           "server start: quit 1\n"
                           "one-shot: flood 800000\n"
                           "one-shot: warn The end.\n"
                           "one-shot: quit 1\n");
  ASSERT_TRUE(driver.start());
  ASSERT_TRUE(driver.send(speech_request(1)));
  auto answers = test::driver_answers(driver.read_until_reply(1));

  std::string written;
  for (int line = 0; line < 10000; ++line) written += std::string(79, 'x') + "\n";
  written += "The end.\n";
  std::string kept = written.substr(written.size() - 64 * 1024);
  kept.pop_back();  // the final line feed, white space at the end
  ASSERT_EQ(answers.replies[1]["ok"], false) << answers.replies[1].dump().substr(0, 200);
  const auto error = answers.replies[1]["error"].get<std::string>();
  EXPECT_EQ(error.size(),
            std::string("The local natural voice could not create speech. ").size() + kept.size());
  EXPECT_TRUE(error == "The local natural voice could not create speech. " + kept);
}

}  // namespace
}  // namespace qm
