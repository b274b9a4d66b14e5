// What a test that needs the X display does when there is none or it cannot be used. Elsewhere it
// is skipped; on a display that the test script started for the run (named in
// QM_STARTED_DISPLAY) it fails: that display is always usable, so the trouble is a fault, and a
// skip would count as a pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {

inline bool display_started_for_the_run() {
  const char* started = std::getenv("QM_STARTED_DISPLAY");
  return started != nullptr && *started != '\0';
}

}  // namespace qm::test

// Skips the test with `why`, or fails it on the run's own display; returns from the function.
#define QM_SKIP_WITHOUT_DISPLAY(why)                                   \
  do {                                                                 \
    if (::qm::test::display_started_for_the_run()) {                   \
      GTEST_FAIL() << why << " (on the display started for this run)"; \
    } else {                                                           \
      GTEST_SKIP() << why;                                             \
    }                                                                  \
  } while (false)
