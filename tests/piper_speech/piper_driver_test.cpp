// quillomead-driver, placed beside the Piper stand-in, answers synthesize_piper_speech with the
// WAV file's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "common/base64.h"
#include "common/json.h"
#include "common/line_reader.h"
#include "piper_speech/stand_in_piper.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

void set_variable(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

TEST(PiperDriver, SynthesizePiperSpeechAnswersWavBytes) {
  test::TempFolder folder;
  const auto app_folder = folder.path() / "app";
  test::StandInPiper piper(app_folder / "piper");
  const auto driver = app_folder / std::filesystem::path(QM_DRIVER).filename();
  std::filesystem::copy_file(QM_DRIVER, driver);
  set_variable("LOCALAPPDATA", (folder.path() / "local").string());
  set_variable("APPDATA", (folder.path() / "roaming").string());

  LaunchOptions options;
  options.program = driver;
  auto launched = system_process_launcher().launch(options);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  auto child = std::move(launched).value();
  for (
      const char* line :
      {R"({"id":1,"cmd":"synthesize_piper_speech","args":{"text":"Hello there.","rate":1}})",
       R"({"id":2,"cmd":"synthesize_piper_speech","args":{"text":" \n ","rate":1}})",
       R"({"id":3,"cmd":"synthesize_piper_speech","args":{"text":"Again.","rate":0.8,"voice":"none.onnx"}})"}) {
    ASSERT_TRUE(child->write_line(line).ok());
  }
  child->close_input();

  auto output = child->take_output();
  LineReader lines(*output, 8192);
  std::map<int, Json> replies;
  for (;;) {
    auto line = lines.next();
    ASSERT_TRUE(line.ok());
    if (!line->has_value()) break;
    const auto parsed = parse_json(**line);
    ASSERT_TRUE(parsed.has_value()) << **line;
    if (parsed->contains("id")) replies[(*parsed)["id"].get<int>()] = *parsed;
  }
  ASSERT_TRUE(child->wait().ok());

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
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "roaming" /
                                            "com.vessimoran.quillomead" / "voices"));
}

}  // namespace
}  // namespace qm
