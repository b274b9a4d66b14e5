// How often a window's page is loaded again after the process that ran it ended: a few times in
// a row, then the run gives up. A page that stays up for the whole span has its count forgotten.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace qm {

class PageRestarts {
 public:
  // At most this many reloads within kReloadSpan; one more end within it gives up.
  static constexpr int kMostReloads = 3;
  static constexpr std::chrono::seconds kReloadSpan{60};

  explicit PageRestarts(const Clock& clock) : clock_(clock) {}

  // The page's process ended now: true when the page is to be loaded again, false when it has
  // ended too often in a row (then every later end is false too).
  bool may_reload();

 private:
  const Clock& clock_;
  std::deque<Clock::Monotonic> reloads_;  // within the span, oldest first
  bool given_up_ = false;
};

// Why the run ends when the page of the window `label` keeps ending.
std::string page_keeps_ending_text(std::string_view label);

}  // namespace qm
