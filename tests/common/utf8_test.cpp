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

TEST(Utf8, LossyDecodeReplacesEachBadByte) {
  EXPECT_EQ(utf8::encode(utf8::decode_lossy("a\xFF"
                                            "b")),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace qm
