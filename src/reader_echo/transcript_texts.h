// The assistant's passages in transcript lines: the "text" and "thinking" parts of assistant
// messages that are not side chains.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::reader_echo {

inline constexpr std::size_t kTextsPerTranscript = 30;

// The last 30 non-blank texts of the lines of `text`, in file order. Lines end at LF (a CR before
// it belongs to the ending); a line without the word "assistant" in double quotes is not parsed,
// and one that is no JSON, no assistant message, a side chain (isSidechain true) or has no
// content array gives nothing. Texts are kept as they are, surrounding white space included.
std::vector<std::string> parse_assistant_texts(std::string_view text);

}  // namespace qm::reader_echo
