// Virtual time: sleeping advances the clock at once (or, while time is held, passes none).
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "common/clock.h"

namespace qm::test {

class FakeClock final : public Clock {
 public:
  Monotonic now() const override { return Monotonic(std::chrono::milliseconds(mono_ms_.load())); }
  Wall wall_now() const override { return Wall(std::chrono::milliseconds(wall_ms_.load())); }
  void sleep_for(std::chrono::milliseconds duration) override {
    if (held_.load()) {
      std::this_thread::yield();
    } else {
      advance(duration);
    }
  }
  // While held, a sleep passes no time: a sleeper until a deadline sleeps until it is stopped.
  void hold_time(bool held) { held_ = held; }

  void advance(std::chrono::milliseconds duration) {
    mono_ms_ += duration.count();
    wall_ms_ += duration.count();
  }
  void set_wall_ms(long long ms) { wall_ms_ = ms; }

 private:
  std::atomic<long long> mono_ms_{1'000'000};
  std::atomic<long long> wall_ms_{1'760'000'000'000};
  std::atomic<bool> held_{false};
};

}  // namespace qm::test
