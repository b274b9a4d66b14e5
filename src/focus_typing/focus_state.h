// The process-wide focus state of a talk: single atomic words, no lock over two of them, and the
// lock that makes returns of focus run one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/clock.h"
#include "platform/desktop.h"

namespace qm {

class FocusState {
 public:
  explicit FocusState(Clock& clock) : clock_(clock) {}
  FocusState(const FocusState&) = delete;
  FocusState& operator=(const FocusState&) = delete;

  // Whole milliseconds since the reference instant (taken on first use), plus one.
  std::uint64_t release_stamp();
  // The base of release stamps: the monotonic time of its first use.
  Clock::Monotonic reference_instant();

  // The typing target: the top-level window to type into and its text box (0: none). Written as
  // a pair, window first, by each capture.
  std::atomic<WindowHandle> typing_target_window{0};
  std::atomic<WindowHandle> typing_target_control{0};
  // Captures so far; the value after a capture's increment is that capture's generation.
  std::atomic<std::uint64_t> capture_generation{0};
  // The generation of the talk during which the user switched window or text box on their own.
  std::atomic<std::uint64_t> user_switch_generation{0};
  // 0 while the user talks; otherwise the release stamp of the moment the talk was released.
  std::atomic<std::uint64_t> talk_release_time{0};
  // The last window of another program seen in front, and its text box (0: none).
  std::atomic<WindowHandle> last_external_window{0};
  std::atomic<WindowHandle> last_external_control{0};

  std::mutex focus_return_lock;

 private:
  Clock& clock_;
  std::once_flag reference_once_;
  Clock::Monotonic reference_{};
};

static_assert(std::atomic<WindowHandle>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace qm
