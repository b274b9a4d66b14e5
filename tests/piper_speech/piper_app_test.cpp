// synthesize_piper_speech through the program's command surface, with the Piper stand-in in the
// program's resource folder.
#include <gtest/gtest.h>

#include "app/app.h"
#include "driver/headless_shell.h"
#include "support/capture_responder.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/stand_in_piper.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct AppRig {
  test::TempFolder folder;
  test::FakeEnv env;
  fs::path app_folder = folder.path() / "app";
  fs::path voices = folder.path() / "roaming" / "com.vessimoran.quillomead" / "voices";
  test::PortableFiles files;
  test::PortableSha256 sha256;
  // Built in the constructor body, since env has to be filled first. Being declared after env,
  // files and sha256, it is also destroyed before them.
  std::unique_ptr<App> app;
  HeadlessShell shell{[](const Json&) {}};

  AppRig() {
    env.set("LOCALAPPDATA", (folder.path() / "local").string());
    env.set("APPDATA", (folder.path() / "roaming").string());
    env.set("TMPDIR", (folder.path() / "tmp").string());
    fs::create_directories(folder.path() / "tmp");
    app = std::make_unique<App>(AppPlatform{.env = env,
                                            .clock = system_clock(),
                                            .launcher = &system_process_launcher(),
                                            .resource_folder = app_folder,
                                            .process_id = 77,
                                            .files = files,
                                            .sha256 = sha256});
  }
  // The body runs before any member is destroyed, so the shell, the environment and the folder
  // still exist during exit.
  ~AppRig() { app->exit(shell); }

  Reply call(Json args) {
    auto capture = std::make_shared<test::CaptureResponder>();
    EXPECT_TRUE(app->invoke(
        shell, CommandRequest{"synthesize_piper_speech", std::move(args), capture, "main"}));
    return capture->get();
  }
  // A reply that is no error gives "(no error)", so a wrong success shows up as a plain text
  // mismatch.
  std::string error(Json args) {
    const Reply reply = call(std::move(args));
    const auto* failed = std::get_if<Error>(&reply.body);
    return failed ? failed->message : "(no error)";
  }
};

TEST(PiperCommand, BlankTextIsRefusedBeforeAnyLookup) {
  AppRig rig;  // no engine installed
  // The last text is an ideographic space: blank text is more than ASCII white space.
  for (const char* text : {"", "   ", "\t\n\r\n", "\u3000"}) {
    EXPECT_EQ(rig.error({{"text", text}, {"rate", 1}}), "There is no text to read aloud.") << text;
  }
  // The same rig with real text reports the missing engine, which shows that the blank check came
  // first.
  EXPECT_EQ(rig.error({{"text", "Hello."}, {"rate", 1}}),
            "The local natural voice is missing from this installation.");
}

TEST(PiperCommand, MistypedArgumentsAreRefusedByTheCommandLayer) {
  AppRig rig;
  // No engine is installed here either, yet the reply names the argument: arguments are decoded
  // before the engine is looked up.
  EXPECT_EQ(rig.error({{"rate", 1}}),
            "invalid args `text` for command `synthesize_piper_speech`: command "
            "synthesize_piper_speech missing required key text");
  EXPECT_EQ(rig.error({{"text", "Hi."}, {"rate", "fast"}}),
            "invalid args `rate` for command `synthesize_piper_speech`: invalid type: string "
            "\"fast\", expected a number");
  EXPECT_EQ(rig.error({{"text", "Hi."}, {"rate", 1}, {"voice", 5}}),
            "invalid args `voice` for command `synthesize_piper_speech`: invalid type: integer "
            "`5`, expected a string");
}

TEST(PiperCommand, AnswersTheWavBytesSpokenWithTheChosenVoice) {
  AppRig rig;
  test::StandInPiper piper(rig.app_folder / "resources" / "piper");
  const Reply plain = rig.call({{"text", "Hello."}, {"rate", 1.2}, {"voice", nullptr}});
  const auto* bytes = std::get_if<Reply::Bytes>(&plain.body);
  ASSERT_NE(bytes, nullptr);
  ASSERT_GT(bytes->data.size(), 44u);
  EXPECT_EQ(std::string(bytes->data.begin(), bytes->data.begin() + 4), "RIFF");

  test::write_bytes(rig.voices / "en_US-amy.onnx", "model");
  const Reply named = rig.call({{"text", "Hello."}, {"rate", 1.2}, {"voice", "en_US-amy.onnx"}});
  ASSERT_TRUE(std::holds_alternative<Reply::Bytes>(named.body));
  // The last part of this name matches the file just written to the voices folder. Cutting the
  // name down to "en_US-amy.onnx" would load that voice; launches[2] shows the built-in model
  // instead.
  const Reply outside = rig.call({{"text", "Hi."}, {"rate", 1.2}, {"voice", "../en_US-amy.onnx"}});
  ASSERT_TRUE(std::holds_alternative<Reply::Bytes>(outside.body));

  const auto launches = piper.server_launches();
  // One server launch per call, even though the first and third share a model and rate.
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_NE(launches[0].find("[" + piper.built_in_model().string() + "]"), std::string::npos);
  // The length scale is the inverse of the rate: 1 / 1.2 = 0.8333333333333334, so faster speech
  // gets a smaller scale.
  EXPECT_NE(launches[0].find("[--length_scale] [0.8333333333333334]"), std::string::npos);
  EXPECT_NE(launches[1].find("[" + (rig.voices / "en_US-amy.onnx").string() + "]"),
            std::string::npos);
  EXPECT_NE(launches[2].find("[" + piper.built_in_model().string() + "]"), std::string::npos);
#if !defined(_WIN32)  // the Windows temporary folder is the system's own
  // Position 0 means the logged path starts with this prefix, built from the rig's TMPDIR and its
  // process_id of 77.
  EXPECT_EQ(piper.logged("file").at(0).find(
                (rig.folder.path() / "tmp" / "vessimoran-piper-77-").string()),
            0u);
#endif
}

}  // namespace
}  // namespace qm
