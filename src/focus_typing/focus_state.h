// The process-wide focus state of a talk: single atomic words, no lock over two of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/clock.h"

namespace qm {

class FocusState {
 public:
  explicit FocusState(Clock& clock) : clock_(clock) {}

  // Whole milliseconds since the reference instant (taken on first use), plus one.
  std::uint64_t release_stamp();
  // The moment a stamp stands for.
  Clock::Monotonic stamp_instant(std::uint64_t stamp);

  std::atomic<std::uint64_t> talk_release_time{0};

 private:
  Clock::Monotonic reference_instant();

  Clock& clock_;
  std::once_flag reference_once_;
  Clock::Monotonic reference_{};
};

}  // namespace qm
