// The end of a transcript: the chat app keeps appending to it, so only its last bytes are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace qm::reader_echo {

inline constexpr std::uint64_t kTranscriptTailBytes = 614400;

// The tail as UTF-8 text (invalid sequences replaced with U+FFFD). When the file was longer than
// the tail, the partial first line is dropped: everything up to and including the first LF, and
// all of it when it holds no LF.
std::string transcript_tail_text(const FileTail& tail);

// The last 614,400 bytes of the file, and what was appended while they were read, as text;
// nullopt when the file cannot be opened, measured, positioned or read.
std::optional<std::string> read_transcript_tail(const Files& files,
                                                const std::filesystem::path& path);

}  // namespace qm::reader_echo
