/*
 * Cuts the chunks of a ByteSource into lines. next looks for a LF in the unread part of the
 * buffer, gathers a line that spans several reads, and reads again only when the buffer is used
 * up. What follows the LF stays in the buffer for the next call.
 */
#include "common/line_reader.h"

#include <cstring>

namespace qm {
namespace {

std::string without_line_end(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// Room for 0 bytes is raised to 1, because a read of 0 bytes means the end of the stream.
LineReader::LineReader(ByteSource& source, std::size_t buffer_size, std::size_t max_line)
    : source_(source), buffer_(buffer_size == 0 ? 1 : buffer_size), max_line_(max_line) {}

Result<std::optional<std::string>> LineReader::next() {
  std::string line;
  // A CR before the LF is not part of the line, so one byte more may be kept until the LF shows.
  const std::size_t most_kept = max_line_ + 1;
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      const std::size_t piece =
          static_cast<std::size_t>((newline != nullptr ? newline : buffer_.data() + end_) - start);
      // With max_line_ 4, "abcd" and a CR (5 bytes) are still kept; a sixth byte drops the line
      // and frees its memory.
      if (!skipping_ && line.size() + piece > most_kept) {
        skipping_ = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!skipping_) line.append(start, piece);
      if (newline != nullptr) {
        begin_ += piece + 1;
        if (!skipping_) {
          line = without_line_end(std::move(line));
          // Catches the extra byte when it was not a CR, as in "abcde" with a limit of 4.
          if (line.size() <= max_line_) return std::optional<std::string>(std::move(line));
        }
        skipping_ = false;
        ++bad_lines_;
        line.clear();
        continue;
      }
      begin_ = end_ = 0;
    }
    if (ended_) break;
    auto got = source_.read(std::span<char>(buffer_));
    if (!got) return got.error();
    if (*got == 0) {
      ended_ = true;
      break;
    }
    begin_ = 0;
    end_ = *got;
  }
  if (skipping_ || line.size() > max_line_) {
    skipping_ = false;
    ++bad_lines_;
    return std::optional<std::string>();
  }
  if (line.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(line));
}

}  // namespace qm
