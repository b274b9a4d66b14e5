/*
 * Drains a byte stream on a background thread and keeps its end. Thread and collector share the
 * State, so the thread can go on after the collector is gone. finish_after_end sets run_ended,
 * joins the thread and reads the tail; without it the destructor detaches the thread.
 */
#include "piper_speech/piper_error_output.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <span>

namespace qm {

void ByteTail::append(std::string_view bytes) {
  if (bytes.size() >= limit_) {
    dropped_ = dropped_ || !bytes_.empty() || bytes.size() > limit_;
    bytes_.assign(bytes.substr(bytes.size() - limit_));
    return;
  }
  bytes_.append(bytes);
  // Cutting only beyond twice the limit keeps the shifting of bytes rare: with a limit of 4, 8
  // bytes stay and a ninth cuts them to the last 4.
  if (bytes_.size() > 2 * limit_) {
    bytes_.erase(0, bytes_.size() - limit_);
    dropped_ = true;
  }
}

std::string ByteTail::text() const {
  std::string_view kept = bytes_;
  bool cut = dropped_;
  if (kept.size() > limit_) {
    kept.remove_prefix(kept.size() - limit_);
    cut = true;
  }
  // A character whose first bytes were dropped is dropped whole.
  for (int skipped = 0; cut && skipped < 3 && !kept.empty() &&
                        (static_cast<unsigned char>(kept.front()) & 0xC0) == 0x80;
       ++skipped) {
    kept.remove_prefix(1);
  }
  return std::string(kept);
}

struct ErrorOutputCollector::State {
  std::mutex mutex;
  ByteTail tail{kKeptErrorOutput};  // guarded by mutex
  std::atomic<bool> run_ended{false};
};

ErrorOutputCollector::ErrorOutputCollector(std::unique_ptr<ByteSource> source)
    : state_(std::make_shared<State>()) {
  if (!source) return;
  thread_ = std::thread([state = state_, source = std::move(source)] {
    std::array<char, 8192> buffer{};
    std::size_t after_end = 0;
    for (;;) {
      // Taken before the read: only a read begun after the end was seen, and finding nothing,
      // shows that all that had arrived is taken.
      const bool ended = state->run_ended.load();
      const auto got = source->read_within(std::span<char>(buffer),
                                           ended ? std::chrono::milliseconds(0) : kErrorOutputPoll);
      if (!got || (*got && **got == 0)) return;  // failed, or every writer has closed it
      if (!*got) {
        if (ended) return;  // all that had arrived is taken
        continue;
      }
      {
        std::lock_guard lock(state->mutex);
        state->tail.append(std::string_view(buffer.data(), **got));
      }
      if (ended && (after_end += **got) >= kErrorOutputAfterEnd) return;
    }
  });
}

ErrorOutputCollector::~ErrorOutputCollector() {
  if (thread_.joinable()) thread_.detach();
}

std::string ErrorOutputCollector::finish_after_end() {
  // Must precede the join, or a stream still held open elsewhere could keep the thread polling.
  state_->run_ended = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(state_->mutex);
  return state_->tail.text();
}

}  // namespace qm
