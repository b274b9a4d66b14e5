#include "reader_echo/transcript_tail.h"

#include <utility>

#include "common/utf8.h"

namespace qm::reader_echo {

std::string transcript_tail_text(FileTail tail) {
  std::string bytes = std::move(tail.bytes);
  if (tail.length > kTranscriptTailBytes) {
    const auto line_end = bytes.find('\n');
    bytes.erase(0, line_end == std::string::npos ? bytes.size() : line_end + 1);
  }
  if (utf8::is_valid(bytes)) return bytes;
  return utf8::encode(utf8::decode_lossy(bytes));
}

std::optional<std::string> read_transcript_tail(const std::filesystem::path& path) {
  auto tail = read_file_tail(path, kTranscriptTailBytes);
  if (!tail) return std::nullopt;
  return transcript_tail_text(std::move(tail).value());
}

}  // namespace qm::reader_echo
