// The page command synthesize_piper_speech: blank text refused first, the engine folder found,
// the voice model chosen, then one synthesis on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "piper_speech/piper_server.h"

namespace qm {

inline constexpr std::string_view kNoTextText = "There is no text to read aloud.";
inline constexpr std::string_view kPiperTaskStoppedText =
    "The local natural voice task stopped unexpectedly.";

// Where the engine and the voices are looked for, asked afresh for every request.
struct PiperFolders {
  std::optional<std::filesystem::path> resource_folder;
  // The application's roaming data folder, which holds "voices".
  std::optional<std::filesystem::path> app_data_folder;
};

// The application's roaming data folder under the roaming application-data root.
std::optional<std::filesystem::path> piper_app_data_folder(
    const std::optional<std::filesystem::path>& roaming_root);

// The command's work: WAV bytes or one sentence. `voice` none: no voice named.
Result<std::vector<std::uint8_t>> synthesize_piper_speech(PiperSpeech& speech,
                                                          const PiperFolders& folders,
                                                          std::string_view text, double rate,
                                                          const std::optional<std::string>& voice);

}  // namespace qm
