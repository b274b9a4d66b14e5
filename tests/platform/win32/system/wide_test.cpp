/*
 * Converts the same texts between UTF-8 and UTF-16 in both directions, then feeds in malformed
 * input, which must be replaced rather than rejected.
 */
#include "platform/win32/system/wide.h"

#include <gtest/gtest.h>

namespace qm::win32 {
namespace {

TEST(Wide, TextCrossesTheBoundaryBothWays) {
  struct Case {
    // Full string objects carry their length, so the case with an embedded null is compared past
    // that null.
    std::string utf8;
    std::wstring utf16;
  } const cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"Ünïcødé ✓", L"\u00dcn\u00efc\u00f8d\u00e9 \u2713"},
      {"\xf0\x9f\x8e\x99 mic", L"\xd83c\xdf99 mic"},  // outside the basic plane: a pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_wide(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(from_wide(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Wide, BrokenTextBecomesReplacementCharacters) {
  EXPECT_EQ(from_wide(std::wstring(L"a\xd800z")), "a\xef\xbf\xbdz") << "a lone high surrogate";
  EXPECT_EQ(from_wide(std::wstring(L"\xdc00")), "\xef\xbf\xbd") << "a lone low surrogate";
  // The literal is split because a hex escape would otherwise take the b as another digit.
  EXPECT_EQ(to_wide("a\xff"
                    "b"),
            L"a\xfffd"
            L"b");
}

}  // namespace
}  // namespace qm::win32
