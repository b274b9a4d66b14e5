// Finding the Claude transcripts: the files of JSON lines that the chat app writes under the user
// folder, and under the local application data folder for its agent mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "platform/env.h"

namespace qm::reader_echo {

inline constexpr std::size_t kNewestTranscripts = 4;
inline constexpr std::chrono::seconds kTranscriptMaxAge{1800};

// The component that stands for every entry of a folder.
inline constexpr std::string_view kAnyEntry = "*";

struct TranscriptCandidate {
  Clock::Wall modified;  // the file's last-write time
  std::filesystem::path path;
};

// Appends every transcript path that `components` (at least one) match below `folder`: "*" takes
// each entry of the folder in listing order, any other component is joined as it is. On the last
// component "*" takes regular files (links followed) whose extension is exactly "jsonl", a joined
// name any regular file; earlier components descend into folders (links followed). Folders that
// cannot be listed and entries that cannot be read are skipped.
void walk_transcript_glob(const std::filesystem::path& folder,
                          std::span<const std::string_view> components,
                          std::vector<std::filesystem::path>& found);

// The file as a candidate when it was modified at most 1800 s before `now` (a time after `now`
// counts as now); nullopt when it is older or its metadata (links followed) cannot be read.
std::optional<TranscriptCandidate> transcript_age_filter(Clock::Wall now,
                                                         const std::filesystem::path& path);

// At most the 4 newest transcripts of both places, newest first; files of equal time stay in the
// order the walk found them (the user folder's first). The clock is read once.
std::vector<std::filesystem::path> find_transcripts(const Env& env, const Clock& clock);

}  // namespace qm::reader_echo
