// quillomead-driver, placed beside the Piper stand-in, answers synthesize_piper_speech with the
// WAV file's bytes, and a Piper that misbehaves holds up neither the program nor its memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "common/json.h"
#include "support/driver_program.h"
#include "support/eventually.h"
#include "support/stand_in_piper.h"

namespace qm {
namespace {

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
  for (const int id : {1, 3}) {
    ASSERT_EQ(replies[id]["ok"], true) << replies[id].dump();
    const auto wav = base64_decode(replies[id]["value"]["bytes"].get<std::string>());
    ASSERT_TRUE(wav.has_value());
    ASSERT_GT(wav->size(), 44u);
    EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
  }
  EXPECT_EQ(replies[2],
            parse_json(R"({"id":2,"ok":false,"error":"There is no text to read aloud."})"));
  EXPECT_EQ(piper.server_launches().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(driver.folder() / "roaming" /
                                            "com.vessimoran.quillomead" / "voices"));
}

std::string speech_request(int id, const std::string& text = "Hello there.") {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"synthesize_piper_speech","args":{"text":")" +
         text + R"(","rate":1}})";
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

  auto lines = driver.read_until_reply(101);
  const auto more = driver.read_until_reply(102);
  lines.insert(lines.end(), more.begin(), more.end());
  auto answers = test::driver_answers(lines);

  // Both answer while every speech request still waits on the server.
  EXPECT_EQ(answers.replies.size(), 2u);
  EXPECT_EQ(answers.replies[101], parse_json(R"({"id":101,"ok":true,"value":[]})"));
  EXPECT_TRUE(answers.replies[102].contains("ok")) << answers.replies[102].dump();
  // The speech requests did reach the server that never answers.
  EXPECT_TRUE(test::eventually([&] { return !piper.logged("text").empty(); }));
  EXPECT_FALSE(piper.server_launches().empty());
}

}  // namespace
}  // namespace qm
