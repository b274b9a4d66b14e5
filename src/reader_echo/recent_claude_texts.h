// What the assistant has written lately in the newest Claude transcripts, for the page's filter
// of dictated words that merely echo a reply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "platform/env.h"
#include "platform/files.h"

namespace qm::reader_echo {

// The command's answer when its work on the blocking pool ends abnormally.
inline constexpr std::string_view kTranscriptsStoppedText = "Could not read the chat transcripts.";

// The texts of the 4 newest transcripts changed within 30 minutes: the newest file's first, each
// file's last 30 in file order. Never fails: a file that cannot be read gives no texts.
std::vector<std::string> collect_recent_claude_texts(const Env& env, const Files& files,
                                                     const Clock& clock);

}  // namespace qm::reader_echo
