// Splits a byte stream into lines as they arrive, through one fixed read buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/result.h"

namespace qm {

// The longest line a reader hands out: far above any real message of a helper program, and small
// enough that a program writing without line feeds cannot make the reader take all memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t buffer_size, std::size_t max_line = kMaxLineBytes);

  // The next line without its LF (and a CR just before it); a last line without LF still counts.
  // A line longer than `max_line` bytes is skipped up to its LF without being kept, and counted as
  // a bad line. nullopt at the end of the stream; an error when reading failed.
  Result<std::optional<std::string>> next();

  // The lines skipped so far because they were too long.
  std::size_t bad_lines() const { return bad_lines_; }

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t max_line_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
  bool skipping_ = false;  // inside a line that is too long, until its LF
  std::size_t bad_lines_ = 0;
};

}  // namespace qm
