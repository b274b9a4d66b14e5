/*
 * Joins three steps: find_transcripts picks the paths, read_transcript_tail reads the end of each,
 * and parse_assistant_texts splits that into passages, appended in path order; a file without a
 * tail is passed over.
 */
#include "reader_echo/recent_claude_texts.h"

#include "reader_echo/transcript_files.h"
#include "reader_echo/transcript_tail.h"
#include "reader_echo/transcript_texts.h"

namespace qm::reader_echo {

std::vector<std::string> collect_recent_claude_texts(const Env& env, const Files& files,
                                                     const Clock& clock) {
  std::vector<std::string> texts;
  for (const auto& path : find_transcripts(env, clock)) {
    const auto tail = read_transcript_tail(files, path);
    if (!tail) continue;
    for (auto& passage : parse_assistant_texts(*tail)) texts.push_back(std::move(passage));
  }
  return texts;
}

}  // namespace qm::reader_echo
