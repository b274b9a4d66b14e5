// The temporary WAV files that Piper writes: their names, reading them once, and the test that
// what came back is a RIFF file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/clock.h"

namespace qm {

// "vessimoran-piper-<process id>-<nanoseconds since 1970>-<counter>.wav" in the temporary folder;
// a wall clock before 1970 counts as 0 nanoseconds.
std::filesystem::path piper_temp_wav_path(const std::filesystem::path& temp_folder,
                                          std::uint32_t process_id, Clock::Wall now,
                                          std::uint64_t counter);

// The whole file, read into one buffer of its size (it grows only for a file that grows meanwhile);
// none when it could not be read.
std::optional<std::vector<std::uint8_t>> read_file_once(const std::filesystem::path& path);

// Reads the whole file, then deletes it whether the read worked or not (a failed deletion is
// ignored); none when it could not be read.
std::optional<std::vector<std::uint8_t>> take_file(const std::filesystem::path& path);

// Deletes the file; a failure is ignored.
void remove_quietly(const std::filesystem::path& path);

// At least 4 bytes, the first of them "RIFF".
bool starts_riff(const std::vector<std::uint8_t>& bytes);

}  // namespace qm
