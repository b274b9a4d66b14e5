/*
 * Finds the transcripts that were written to most recently. find_transcripts walks two folder
 * trees with walk_transcript_glob, which collects matching files in one shared list, then drops
 * old ones through transcript_age_filter, sorts the rest by time and cuts the list. File system
 * errors are taken as error codes, so an unreadable folder or file yields nothing instead of
 * ending the search.
 */
#include "reader_echo/transcript_files.h"

#include <algorithm>
#include <array>
#include <string>

namespace qm::reader_echo {
namespace {

namespace fs = std::filesystem;

// Under the user folder: .claude/projects/<project>/<file>.
constexpr std::array<std::string_view, 2> kProfileComponents{kAnyEntry, kAnyEntry};
// Under the local application data folder, the agent mode's sessions.
constexpr std::array<std::string_view, 10> kAgentComponents{kAnyEntry, "local-agent-mode-sessions",
                                                            kAnyEntry, kAnyEntry,
                                                            "agent",   kAnyEntry,
                                                            ".claude", "projects",
                                                            kAnyEntry, kAnyEntry};

// The extension is what follows the last dot; a name whose only dot is its first character has
// none. So the name ends in ".jsonl" with at least one character before that.
bool has_transcript_extension(const fs::path& path) {
  const auto name = path.filename().native();
  constexpr std::string_view kSuffix = ".jsonl";
  // ".jsonl" itself has 6 characters and is refused, while "a.jsonl" with 7 passes. The check also
  // keeps the subtraction below from reaching before the start of the name.
  if (name.size() <= kSuffix.size()) return false;
  return std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                    [](char expected, auto actual) { return actual == expected; });
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

// Each level of recursion uses up one component, so the depth is bounded by the pattern even where
// a folder link leads back up. A fixed name is joined and tested directly; only kAnyEntry lists
// the folder. The last component must match a file, those before it folders.
void walk_transcript_glob(const fs::path& folder, std::span<const std::string_view> components,
                          std::vector<fs::path>& found) {
  if (components.empty()) return;
  const bool last = components.size() == 1;
  const auto rest = components.subspan(1);
  if (components.front() != kAnyEntry) {
    const fs::path joined = folder / fs::path(std::string(components.front()));
    if (last) {
      // A fixed last name is not tested for the extension; that applies only to listed entries.
      if (is_file(joined)) found.push_back(joined);
    } else if (is_folder(joined)) {
      walk_transcript_glob(joined, rest, found);
    }
    return;
  }
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return;
    const fs::path& path = entries->path();
    if (last) {
      if (has_transcript_extension(path) && is_file(path)) found.push_back(path);
    } else if (is_folder(path)) {
      walk_transcript_glob(path, rest, found);
    }
  }
}

std::optional<TranscriptCandidate> transcript_age_filter(Clock::Wall now, const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  // File times have their own clock, so the time is converted to the system clock and to the
  // precision of `now` before the two are compared.
  const auto modified =
      std::chrono::time_point_cast<Clock::Wall::duration>(std::chrono::file_clock::to_sys(written));
  // A time ahead of `now` counts as fresh, and so does an age of exactly kTranscriptMaxAge.
  if (modified < now && now - modified > kTranscriptMaxAge) return std::nullopt;
  return TranscriptCandidate{modified, path};
}

std::vector<fs::path> find_transcripts(const Env& env, const Clock& clock) {
  std::vector<fs::path> found;
  if (const auto profile = user_profile_dir(env)) {
    walk_transcript_glob(*profile / ".claude" / "projects", kProfileComponents, found);
  }
  if (const auto local = local_app_data_root(env)) {
    walk_transcript_glob(*local / "Claude-Data", kAgentComponents, found);
  }
  // Read once, after both walks, so that the candidates are measured against the same instant.
  const Clock::Wall now = clock.wall_now();
  std::vector<TranscriptCandidate> candidates;
  for (const auto& path : found) {
    if (auto candidate = transcript_age_filter(now, path))
      candidates.push_back(std::move(*candidate));
  }
  // Newest first. Files with equal times keep the order they were found in, so those under the
  // user folder precede the agent mode's. The cut below relies on this order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.modified > b.modified; });
  std::vector<fs::path> newest;
  for (auto& candidate : candidates) {
    if (newest.size() == kNewestTranscripts) break;
    newest.push_back(std::move(candidate.path));
  }
  return newest;
}

}  // namespace qm::reader_echo
