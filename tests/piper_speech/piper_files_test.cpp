// Where the engine and the voice models are found.
#include <gtest/gtest.h>

#include "piper_speech/piper_files.h"
#include "piper_speech/piper_speech.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Checks how the engine folder, the model file for a voice name and the roaming data folder are
// chosen, using real files in a temporary folder. put_engine plants either engine file or both, so
// a test can build a half-installed engine; it only adds, and a false flag leaves an earlier file
// in place. VoiceRig starts from a complete engine with no voices folder. Steps within a test
// build on each other, so their order matters.
void put_engine(const fs::path& folder, bool program, bool model) {
  fs::create_directories(folder);
  if (program) test::write_bytes(folder / kPiperProgram, "engine");
  if (model) test::write_bytes(folder / kBuiltInVoice, "model");
}

TEST(PiperFiles, TheFirstFolderWithBothFilesIsTheEngineFolder) {
  test::TempFolder root;
  const auto first = root.path() / "resources" / "piper";
  const auto second = root.path() / "piper";

  // Having no resource folder at all gives an ordinary error result, as does a folder without an
  // engine.
  EXPECT_EQ(piper_engine_dir(std::nullopt).error().message,
            "The local natural voice is missing from this installation.");
  EXPECT_FALSE(piper_engine_dir(root.path()).ok());

  put_engine(second, true, true);
  EXPECT_EQ(piper_engine_dir(root.path()).value(), second);
  put_engine(first, true, false);  // the program without the model does not count
  EXPECT_EQ(piper_engine_dir(root.path()).value(), second);
  // The program from the previous call is still there, so adding the model completes this folder.
  // It now wins over the second one, which was complete earlier.
  put_engine(first, false, true);
  EXPECT_EQ(piper_engine_dir(root.path()).value(), first);
}

TEST(PiperFiles, AFolderNamedLikeTheProgramIsNoProgram) {
  test::TempFolder root;
  const auto engine = root.path() / "piper";
  put_engine(engine, false, true);
  // The path exists and the model is in place, so a mere existence check would accept this engine.
  fs::create_directories(engine / kPiperProgram);
  EXPECT_FALSE(piper_engine_dir(root.path()).ok());
}

// The paths are initialised in declaration order, each from those above it, so reordering the
// fields would break them. The voices folder is deliberately not created: tests use its absence to
// tell whether a lookup reached it.
struct VoiceRig {
  test::TempFolder root;
  fs::path engine = root.path() / "piper";
  fs::path app_data = root.path() / "roaming" / "com.vessimoran.quillomead";
  fs::path voices = app_data / "voices";
  fs::path built_in = engine / kBuiltInVoice;
  VoiceRig() { put_engine(engine, true, true); }
  fs::path model(std::optional<std::string_view> voice) {
    return piper_model_path(app_data, engine, voice);
  }
};

TEST(PiperFiles, NoVoiceOrTheBuiltInNameSpeaksBuiltInWithoutTouchingTheVoicesFolder) {
  VoiceRig rig;
  for (const std::optional<std::string_view> voice :
       {std::optional<std::string_view>(), std::optional<std::string_view>(""),
        std::optional<std::string_view>(" \t"),
        std::optional<std::string_view>("en_GB-cori-high.onnx"),
        std::optional<std::string_view>("  en_GB-cori-high.onnx\n")}) {
    EXPECT_EQ(rig.model(voice), rig.built_in) << voice.value_or("(none)");
  }
  // Looking up another name creates this folder, as the next test shows, so its absence proves
  // that these names were settled earlier.
  EXPECT_FALSE(fs::exists(rig.voices));
}

TEST(PiperFiles, ANamedVoiceIsUsedWhenItsFileIsInTheVoicesFolder) {
  VoiceRig rig;
  EXPECT_EQ(rig.model("EN_GB-cori-high.onnx"), rig.built_in);  // case matters: not the built-in
  EXPECT_TRUE(fs::is_directory(rig.voices));                   // so the folder was looked up
  EXPECT_EQ(rig.model("en_US-amy.onnx"), rig.built_in);        // absent: the built-in, no error

  test::write_bytes(rig.voices / "en_US-amy.onnx", "model");
  // White space around the name is trimmed before it is joined to the folder.
  EXPECT_EQ(rig.model(" en_US-amy.onnx "), rig.voices / "en_US-amy.onnx");
  // A folder with a model's name does not count as a voice.
  fs::create_directories(rig.voices / "folder.onnx");
  EXPECT_EQ(rig.model("folder.onnx"), rig.built_in);
}

TEST(PiperFiles, WithoutADataFolderTheBuiltInVoiceSpeaks) {
  VoiceRig rig;
  EXPECT_EQ(piper_model_path(std::nullopt, rig.engine, "en_US-amy.onnx"), rig.built_in);
  // With a plain file at "roaming", the voices folder beneath it cannot be created. That failure
  // must end in the built-in voice, not in an exception.
  test::write_bytes(rig.root.path() / "roaming", "a file where the folder would be");
  EXPECT_EQ(rig.model("en_US-amy.onnx"), rig.built_in);
}

// A voice name reaches only a file inside the voices folder: a name that would lead elsewhere
// speaks with the built-in voice, even when the file it leads to is there.
TEST(PiperFiles, AVoiceNameThatIsNoPlainFileNameSpeaksBuiltIn) {
  VoiceRig rig;
  // Both targets really exist, so a built-in result comes from refusing the name and not from a
  // missing file.
  test::write_bytes(rig.app_data / "outside.onnx", "model");
  test::write_bytes(rig.voices / "sub" / "inner.onnx", "model");
  const std::string absolute = (rig.app_data / "outside.onnx").string();
  // Backslash and drive forms are refused on every platform, even where they are legal in a file
  // name. The last name holds a NUL inside: a C string made from it would end at "inner.onnx".
  for (const std::string& voice : {std::string("../outside.onnx"), std::string("..\\outside.onnx"),
                                   std::string("sub/inner.onnx"), std::string("sub\\inner.onnx"),
                                   absolute, std::string("C:outside.onnx"), std::string(".."),
                                   std::string("."), std::string("inner.onnx") + '\0' + "x"}) {
    EXPECT_EQ(rig.model(voice), rig.built_in) << voice;
  }
  // Two dots within a name are harmless; only a name that is ".." as a whole is refused.
  EXPECT_TRUE(is_plain_file_name("en_US-amy..medium.onnx"));
}

#if !defined(_WIN32)
// Each step adds a variable and keeps the earlier ones, so every result shows the new one taking
// precedence. Only HOME gets ".config" appended; the other two are used as they are.
TEST(PiperFiles, TheRoamingFolderFollowsAppDataThenXdgConfigThenHome) {
  test::FakeEnv env;
  EXPECT_EQ(roaming_app_data_root(env), std::nullopt);
  env.set("HOME", "/home/u");
  EXPECT_EQ(roaming_app_data_root(env), fs::path("/home/u/.config"));
  env.set("XDG_CONFIG_HOME", "/xdg");
  EXPECT_EQ(roaming_app_data_root(env), fs::path("/xdg"));
  env.set("APPDATA", "/roaming");
  EXPECT_EQ(roaming_app_data_root(env), fs::path("/roaming"));
  EXPECT_EQ(piper_app_data_folder(roaming_app_data_root(env)),
            fs::path("/roaming/com.vessimoran.quillomead"));
}
#endif

}  // namespace
}  // namespace qm
