/*
 * Checks Base64 in both directions on inputs that need zero, one and two padding signs, and that
 * malformed text is refused.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"R", "Ug=="}, {"RI", "Ukk="}, {"RIF", "UklG"}, {"RIFF", "UklGRg=="}};
  for (const auto& [plain, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64_encode(bytes), encoded);
    // Appending must keep what the string already holds.
    std::string appended = "head:";
    base64_append(appended, bytes);
    EXPECT_EQ(appended, "head:" + encoded);
    EXPECT_EQ(base64_decode(encoded), bytes);
  }
  // Padding in the middle, then a length that is not a multiple of four.
  EXPECT_FALSE(base64_decode("U=kk").has_value());
  EXPECT_FALSE(base64_decode("abc").has_value());
}

}  // namespace
}  // namespace qm
