// Where the Piper engine and its voice models are: the engine folder inside the resource folder,
// the built-in voice beside the engine, and other voices in the voices folder.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/program_files.h"

namespace qm {

inline constexpr std::string_view kBuiltInVoice = "en_GB-cori-high.onnx";
inline const std::string kPiperProgram = program_file_name("piper");
// The voices folder lies in this folder under the roaming application-data folder.
inline constexpr std::string_view kApplicationIdentifier = "com.vessimoran.quillomead";

inline constexpr std::string_view kPiperMissingText =
    "The local natural voice is missing from this installation.";

// "resources/piper", then "piper", in the resource folder; none without a resource folder.
std::vector<std::filesystem::path> piper_dir_candidates(
    const std::optional<std::filesystem::path>& resource_folder);

// The first candidate that holds both the engine program and the built-in voice as regular files.
std::optional<std::filesystem::path> find_piper_dir(
    std::span<const std::filesystem::path> candidates);

// The engine folder, or the sentence that says it is missing.
Result<std::filesystem::path> piper_engine_dir(
    const std::optional<std::filesystem::path>& resource_folder);

// "voices" in the application's data folder, created with its parents; none when there is no
// data folder or it cannot be created.
std::optional<std::filesystem::path> piper_voices_dir(
    const std::optional<std::filesystem::path>& app_data_folder);

// Whether a voice name is one plain file name: not empty, not "." or "..", and without a folder
// separator, a drive, a root or a ":" (nor a NUL), so that it names a file inside the voices
// folder and nothing outside it.
bool is_plain_file_name(std::string_view name);

// The model to speak with: the named voice when it is a file in the voices folder, else the
// built-in model beside the engine.
std::filesystem::path piper_model_path(const std::optional<std::filesystem::path>& app_data_folder,
                                       const std::filesystem::path& engine_folder,
                                       const std::optional<std::string_view>& voice);

}  // namespace qm
