#include "common/utf8.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf8, ValidityFollowsTheStandard) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\x96 \xF0\x9F\x8E\xA4",
       true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"\x80", false},              // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates) {
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x8E\xA4";
  EXPECT_EQ(utf8::from_utf16(utf8::to_utf16(text)), text);
  const std::u16string lone = {u'a', char16_t(0xD83C), u'b', char16_t(0xDC00)};
  EXPECT_EQ(utf8::from_utf16(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(Utf8, LossyDecodeReplacesEachMaximalSubpartOnce) {
  // "R" in the expected text stands for one U+FFFD.
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"Mic \xE2\x82X", "Mic RX"},                    // cut short before the next character
      {"end \xF0\x9F\x8E", "end R"},                  // cut short by the end of the text
      {"\xF0\x9F\x8E\xE4\xB8\x96", "R\xE4\xB8\x96"},  // cut short by the next lead byte
      {"\xC2\xC2\xA9", "R\xC2\xA9"},
      {"\xC0\xAF", "RR"},  // overlong forms
      {"\xE0\x80\xAF", "RRR"},
      {"\xF0\x80\x80\xAF", "RRRR"},
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},  // the shortest three-byte form stays
      {"\xED\xA0\x80", "RRR"},           // a surrogate
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},  // U+D7FF, just below them
      {"\xF4\x90\x80\x80", "RRRR"},      // above U+10FFFF
      {"\xF5\x80", "RR"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"a\x80\xBF"
       "b\xFF",
       "aRRbR"},  // lone continuation bytes and a byte that never occurs
      // The example of the Unicode standard: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "aRRRbRcRRd"},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const char ch : c.expected)
      expected += ch == 'R' ? std::string("\xEF\xBF\xBD") : std::string(1, ch);
    EXPECT_EQ(utf8::encode(utf8::decode_lossy(c.bytes)), expected) << c.bytes;
    EXPECT_EQ(utf8::is_valid(c.bytes), c.expected.find('R') == std::string::npos) << c.bytes;
  }
}

}  // namespace
}  // namespace qm
