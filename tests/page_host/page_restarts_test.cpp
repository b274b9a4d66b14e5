// The reloads of a page whose process ended, counted in virtual time.
#include "page_host/page_restarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Each step waits `after` and then reports an end; the answers are the rule's, in order.
std::string answers(test::FakeClock& clock, PageRestarts& restarts,
                    const std::vector<milliseconds>& waits) {
  // One letter for each wait, R for a reload and X for giving up, so a whole history compares as
  // one string.
  std::string seen;
  for (const auto wait : waits) {
    clock.advance(wait);
    seen += restarts.may_reload() ? 'R' : 'X';
  }
  return seen;
}

TEST(PageRestartsTest, ReloadsThreeTimesInARowAndGivesUpAtTheFourthEndWithinTheSpan) {
  struct Case {
    const char* what;
    std::vector<milliseconds> waits;
    const char* expected;
  };
  // The waits are relative and add up. In the second case the fourth end comes 0 + 1 s + 1 s +
  // (span - 2 s - 1 ms), one millisecond short of the span after the first, and is refused. In the
  // third it comes exactly one span later, and the first no longer counts.
  const milliseconds span = PageRestarts::kReloadSpan;
  const std::vector<Case> cases = {
      {"four ends at once", {0ms, 0ms, 0ms, 0ms}, "RRRX"},
      {"the fourth just inside the span of the first", {0ms, 1s, 1s, span - 2s - 1ms}, "RRRX"},
      {"the fourth when the first has left the span", {0ms, 1s, 1s, span - 2s}, "RRRR"},
      {"a page that stays up a whole span starts again",
       {0ms, 0ms, 0ms, span, 0ms, 0ms, 0ms},
       "RRRRRRX"},
      {"ends spread wider than the span never give up",
       {0ms, span / 2, span / 2, span / 2, span / 2, span / 2},
       "RRRRRR"},
      {"once given up, always", {0ms, 0ms, 0ms, 0ms, 10 * span}, "RRRXX"},
  };
  for (const auto& c : cases) {
    // Each case needs its own counter, because giving up is final, as the last case shows.
    test::FakeClock clock;
    PageRestarts restarts(clock);
    EXPECT_EQ(answers(clock, restarts, c.waits), c.expected) << c.what;
  }
}

// Three reloads and the end that is refused make the 4 in the sentence.
TEST(PageRestartsTest, TheSentenceNamesTheWindowTheCountAndTheSpan) {
  EXPECT_EQ(page_keeps_ending_text("main"),
            "The page of the window \"main\" stopped 4 times within 60 seconds.");
}

}  // namespace
}  // namespace qm
