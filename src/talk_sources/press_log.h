// The press log: a small trail of talk-key events in "press-log.txt", the last 500 lines.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "platform/env.h"

namespace qm {

class PressLog {
 public:
  static constexpr std::size_t kMaxLines = 500;
  static constexpr std::size_t kMaxTextScalars = 300;

  PressLog(const Env& env, Clock& clock) : env_(env), clock_(clock) {}

  // Appends one time-stamped line. Never reports a failure.
  void append(std::string_view text);

 private:
  const Env& env_;
  Clock& clock_;
  std::mutex mutex_;
};

// The text as it stands in a line: control characters become blanks, then the first 300 scalars.
std::string press_log_text(std::string_view text);

}  // namespace qm
