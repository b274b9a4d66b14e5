#include "reader_echo/transcript_tail.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/utf8.h"

namespace qm::reader_echo {
namespace {

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// Whether the bytes are valid UTF-8. A scalar of several bytes has no byte below 0x80, so the
// text is valid exactly when each run of bytes from 0x80 on is; the ASCII between them, nearly
// all of a transcript, is passed over eight bytes at a time.
bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint64_t word = 0;
    if (bytes.size() - at >= sizeof word) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (is_ascii(bytes[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < bytes.size() && !is_ascii(bytes[end])) ++end;
    if (!utf8::is_valid(bytes.substr(at, end - at))) return false;
    at = end;
  }
  return true;
}

}  // namespace

std::string transcript_tail_text(const FileTail& tail) {
  std::string_view bytes = tail.bytes;
  if (tail.length > kTranscriptTailBytes) {
    const auto line_end = bytes.find('\n');
    bytes.remove_prefix(line_end == std::string_view::npos ? bytes.size() : line_end + 1);
  }
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return utf8::encode(utf8::decode_lossy(bytes));
}

std::optional<std::string> read_transcript_tail(const Files& files,
                                                const std::filesystem::path& path) {
  auto tail = files.read_tail(path, kTranscriptTailBytes);
  if (!tail) return std::nullopt;
  return transcript_tail_text(*tail);
}

}  // namespace qm::reader_echo
