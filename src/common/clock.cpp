/*
 * Reads the steady and the wall clock, sleeps the calling thread and converts wall times to
 * milliseconds, with one SystemClock shared by all callers of system_clock.
 */
#include "common/clock.h"

#include <thread>

namespace qm {

Clock::Monotonic SystemClock::now() const {
  return std::chrono::steady_clock::now();
}
Clock::Wall SystemClock::wall_now() const {
  return std::chrono::system_clock::now();
}
void SystemClock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

unsigned long long unix_millis(Clock::Wall instant) {
  const auto since = instant.time_since_epoch();
  // Cast to unsigned, a negative count would become a huge number.
  if (since.count() < 0) return 0;
  return static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace qm
