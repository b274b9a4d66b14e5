// The lines of a Piper server's standard output, carried from its reader thread to the request
// that waits for an answer.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace qm {

namespace piper {
struct LineChannelState {
  std::mutex mutex;
  std::deque<std::string> lines;
  bool writer_ended = false;
  bool receiver_gone = false;
};
}  // namespace piper

// The receiving end, kept with the server and used only under the server's lock. Dropping it
// tells the reader to stop.
class LineReceiver {
 public:
  explicit LineReceiver(std::shared_ptr<piper::LineChannelState> state);
  LineReceiver(LineReceiver&&) noexcept = default;
  LineReceiver& operator=(LineReceiver&&) = delete;
  ~LineReceiver();

  // The oldest line, without waiting.
  std::optional<std::string> try_take();
  // The reader has ended: once the lines are taken, none will come.
  bool writer_ended() const;
  // Throws away every line that has come so far.
  void drain();

 private:
  std::shared_ptr<piper::LineChannelState> state_;
};

// The reader's end: one call per read hands over every whole line of that read together.
class LineSender {
 public:
  explicit LineSender(std::shared_ptr<piper::LineChannelState> state);
  LineSender(LineSender&&) noexcept = default;
  LineSender& operator=(LineSender&&) = delete;
  ~LineSender();

  // False when the receiving end has gone.
  bool send(std::vector<std::string> lines);

 private:
  std::shared_ptr<piper::LineChannelState> state_;
};

struct LineChannel {
  LineSender sender;
  LineReceiver receiver;
};
LineChannel make_line_channel();

// The body of a server's reader thread: reads through a buffer of 8192 bytes, splits the output
// at LF (removing the LF and one CR before it) and sends the lines; ends at the end of the output,
// a read error, bytes that are not valid UTF-8, or when the receiver has gone.
void piper_output_reader(ByteSource& output, LineSender sender);

}  // namespace qm
