// The saved microphone choice: one normalised name in "microphone.txt" in the program's data
// folder; the empty name means the helper's default microphone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/env.h"
#include "platform/files.h"

namespace qm {

inline constexpr std::string_view kChoiceNotSavedText = "The microphone choice could not be saved.";
inline constexpr std::string_view kChoiceNotSavedBecauseText =
    "The microphone choice could not be saved: ";
// No device has a longer name; a longer one would only make the helper's start line huge.
inline constexpr std::size_t kMaxMicrophoneNameLength = 1024;  // characters, once normalised
inline constexpr std::string_view kChoiceTooLongText =
    "The microphone choice could not be saved: the name is longer than 1,024 characters.";

// Drops leading U+FEFF, keeps the first line, removes control characters and trims Unicode
// white space from both ends.
std::string normalize_microphone_choice(std::string_view text);

std::optional<std::filesystem::path> microphone_choice_path(const Env& env);

// The saved name, or "" when none is saved or the file cannot be read as UTF-8.
std::string read_microphone_choice(const Env& env, const Files& files);

// Refuses a name longer than kMaxMicrophoneNameLength characters once normalised.
Status save_microphone_choice(const Env& env, const Files& files, std::string_view name);

}  // namespace qm
