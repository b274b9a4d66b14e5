// A stream of bytes read in chunks, such as the reading end of a pipe.
#pragma once

#include <cstddef>
#include <span>

#include "common/result.h"

namespace qm {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Blocks until at least one byte is there, the stream has ended (0) or reading failed.
  virtual Result<std::size_t> read(std::span<char> into) = 0;
};

}  // namespace qm
