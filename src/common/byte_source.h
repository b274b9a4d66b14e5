// A stream of bytes read in chunks, such as the reading end of a pipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "common/result.h"

namespace qm {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Blocks until at least one byte is there, the stream has ended (0) or reading failed.
  virtual Result<std::size_t> read(std::span<char> into) = 0;
  // Like read, but waits at most `limit` for the first byte: none when nothing came in that time
  // (a limit of 0 takes only what is there already). A stream that cannot wait so fails.
  virtual Result<std::optional<std::size_t>> read_within(std::span<char> into,
                                                         std::chrono::milliseconds limit) {
    (void)into;
    (void)limit;
    return fail("This stream cannot be read with a time limit.");
  }
};

}  // namespace qm
