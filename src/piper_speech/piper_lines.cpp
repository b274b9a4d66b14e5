/*
 * Passes lines from a reader thread to a waiting request through one queue, which both ends share
 * and lock with its mutex. piper_output_reader cuts the bytes it reads into lines and sends them,
 * while the receiver polls without blocking. Each end's destructor leaves a flag for the other,
 * and the shared state lives until both are gone.
 */
#include "piper_speech/piper_lines.h"

#include <array>
#include <span>

#include "common/utf8.h"

namespace qm {

LineReceiver::LineReceiver(std::shared_ptr<piper::LineChannelState> state)
    : state_(std::move(state)) {}

LineReceiver::~LineReceiver() {
  // A moved-from receiver holds no state and must not raise the flag, or handing the receiver over
  // would stop the reader.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->lines.clear();
}

std::optional<std::string> LineReceiver::try_take() {
  std::lock_guard lock(state_->mutex);
  if (state_->lines.empty()) return std::nullopt;
  std::string line = std::move(state_->lines.front());
  state_->lines.pop_front();
  return line;
}

bool LineReceiver::writer_ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->writer_ended;
}

void LineReceiver::drain() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

LineSender::LineSender(std::shared_ptr<piper::LineChannelState> state) : state_(std::move(state)) {}

LineSender::~LineSender() {
  // Only the sender that still holds the state marks the end; lines already queued stay there to
  // be taken.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->writer_ended = true;
}

bool LineSender::send(std::vector<std::string> lines) {
  std::lock_guard lock(state_->mutex);
  // Tested under the lock that the receiver's destructor takes, so nothing is queued after it has
  // cleared the lines.
  if (state_->receiver_gone) return false;
  for (auto& line : lines) state_->lines.push_back(std::move(line));
  return true;
}

LineChannel make_line_channel() {
  auto state = std::make_shared<piper::LineChannelState>();
  return LineChannel{LineSender(state), LineReceiver(state)};
}

void piper_output_reader(ByteSource& output, LineSender sender) {
  std::array<char, 8192> buffer{};
  std::string pending;
  for (;;) {
    const auto got = output.read(std::span<char>(buffer));
    if (!got || *got == 0) break;
    pending.append(buffer.data(), *got);
    std::vector<std::string> lines;
    bool invalid = false;
    std::size_t start = 0;
    // For "a\r\nb\nc" this yields "a" and "b" and leaves start at 5, so "c" waits in pending for
    // the next read.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      std::string line = pending.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start = end + 1;
      // Bytes that are not valid UTF-8 end the reader like a read error.
      invalid = !utf8::is_valid(line);
      if (invalid) break;
      lines.push_back(std::move(line));
    }
    pending.erase(0, start);
    // Whole lines that came before an invalid one are still delivered.
    if (!lines.empty() && !sender.send(std::move(lines))) break;
    if (invalid) break;
  }
  // Dropping `sender` (and `output`) tells the receiver that no more lines come.
}

}  // namespace qm
