// Time as the program reads it. Every wait is a deadline loop on an injected Clock, so tests run
// the same loops in virtual time.
#pragma once

#include <chrono>

namespace qm {

class Clock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual Monotonic now() const = 0;
  virtual Wall wall_now() const = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The real clocks of the system.
class SystemClock final : public Clock {
 public:
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

Clock& system_clock();

// Whole milliseconds since the Unix epoch; a wall clock before 1970 gives 0.
unsigned long long unix_millis(Clock::Wall instant);

}  // namespace qm
