// The error output of a one-shot Piper run: read on a thread of its own while the run goes on, so
// that a run that writes much to it never waits for this program, and only its end kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/byte_source.h"

namespace qm {

// How much of the end of the error output is kept for the sentence; the rest is read and dropped.
inline constexpr std::size_t kKeptErrorOutput = std::size_t{64} * 1024;
// How often the reader looks whether the run has ended while the output is quiet.
inline constexpr std::chrono::milliseconds kErrorOutputPoll{50};
// How much is still read once the run has ended, at most: a process that inherited the output may
// go on writing to it.
inline constexpr std::size_t kErrorOutputAfterEnd = std::size_t{1} << 20;

// The last bytes of what is appended, at most `limit` of them.
class ByteTail {
 public:
  explicit ByteTail(std::size_t limit) : limit_(limit) {}
  void append(std::string_view bytes);
  // The bytes kept; when earlier ones were dropped, from the first whole UTF-8 character on.
  std::string text() const;

 private:
  std::size_t limit_;
  std::string bytes_;  // up to twice the limit, cut back to it when it grows beyond
  bool dropped_ = false;
};

class ErrorOutputCollector {
 public:
  // Starts reading `source`; a null source collects nothing.
  explicit ErrorOutputCollector(std::unique_ptr<ByteSource> source);
  // A collector that was not finished is let go: it reads on until the stream ends.
  ~ErrorOutputCollector();
  ErrorOutputCollector(const ErrorOutputCollector&) = delete;
  ErrorOutputCollector& operator=(const ErrorOutputCollector&) = delete;

  // Once the run has ended: the end of what has arrived, taken without waiting for the stream's
  // end, which comes only when every process that holds it has closed it.
  std::string finish_after_end();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace qm
