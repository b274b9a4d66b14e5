// One run of Piper for one text: the text on its standard input, one WAV file written, the end of
// its error output collected while the text is written and until the run has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/process.h"

namespace qm {

inline constexpr std::string_view kCouldNotStartText = "The local natural voice could not start: ";
inline constexpr std::string_view kCouldNotReceiveText =
    "The local natural voice could not receive the text.";
inline constexpr std::string_view kStoppedUnexpectedlyText =
    "The local natural voice stopped unexpectedly.";
inline constexpr std::string_view kCouldNotCreateText =
    "The local natural voice could not create speech. ";
inline constexpr std::string_view kNoReadableAudioText =
    "The local natural voice did not create readable audio.";

// How Piper is started for one run and as a server: the program in the engine folder, run in it.
LaunchOptions piper_one_shot_options(const std::filesystem::path& engine_folder,
                                     const std::filesystem::path& model,
                                     const std::filesystem::path& wav_path,
                                     const std::string& length_scale);
LaunchOptions piper_server_options(const std::filesystem::path& engine_folder,
                                   const std::filesystem::path& model,
                                   const std::filesystem::path& temp_folder,
                                   const std::string& length_scale);

// Runs Piper once and answers the WAV file's bytes (a RIFF file) or one sentence. Waits for the
// run, the writing of its text included, without a time limit.
Result<std::vector<std::uint8_t>> piper_one_shot(ProcessLauncher& launcher,
                                                 const std::filesystem::path& engine_folder,
                                                 const std::filesystem::path& model,
                                                 const std::string& length_scale,
                                                 std::string_view text,
                                                 const std::filesystem::path& wav_path);

}  // namespace qm
