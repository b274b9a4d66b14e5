// quillomead-driver, placed beside the Piper stand-in, answers synthesize_piper_speech with the
// WAV file's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "common/json.h"
#include "support/driver_program.h"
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

}  // namespace
}  // namespace qm
