// Waits in real time for something that another program or the display does: the tests that
// watch real windows of another process cannot move a fake clock.
#pragma once

#include <chrono>
#include <thread>

namespace qm::test {

// True as soon as `done()` holds; false when it still does not after `limit`.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace qm::test
