// Splits a byte stream into lines as they arrive, through one fixed read buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/result.h"

namespace qm {

class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t buffer_size);

  // The next line without its LF (and a CR just before it); a last line without LF still counts.
  // nullopt at the end of the stream; an error when reading failed.
  Result<std::optional<std::string>> next();

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace qm
