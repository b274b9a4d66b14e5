#include "common/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/utf8.h"

namespace qm {
namespace {

TEST(Text, WhiteSpaceIsTheUnicodeSet) {
  for (const char32_t c :
       {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
        U'\u2005', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
  // Neighbours of the set, and the invisible characters that are no white space.
  for (const char32_t c : {U'\b', U'\u000E', U'\u001F', U'!', U'\u0084', U'\u0086', U'\u00A1',
                           U'\u180E', U'\u1FFF', U'\u200B', U'\u2060', U'\uFEFF', U'\uFFFD'}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {" \t\n a  b \r\n", "a  b"},
      {"\u3000\u00a0word\u2003\u2029", "word"},
      {"line one\nline two\n", "line one\nline two"},
      {"\u00e9\u3000", "\u00e9"},
      {"\u200b", "\u200b"},  // zero-width space is no white space
      {" \u2028\t", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string_view trimmed = trim_white_space(c.text);
    EXPECT_EQ(trimmed, c.trimmed) << c.text;
    // A view into the text itself, so callers that keep a view keep the original bytes.
    if (!trimmed.empty()) {
      EXPECT_GE(trimmed.data(), c.text.data());
      EXPECT_LE(trimmed.data() + trimmed.size(), c.text.data() + c.text.size());
    }
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.text;
  }
}

TEST(Text, BlankMeansOnlyUnicodeWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\r\n\u00A0\u2003\u3000"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\u200B"));  // zero width space is not white space
}

TEST(Text, AsciiLowerCasingLeavesEveryOtherByte) {
  EXPECT_EQ(ascii_lower("WindowsApps\\Claude.EXE"), "windowsapps\\claude.exe");
  EXPECT_EQ(ascii_lower("@[`{ az09"), "@[`{ az09");  // the neighbours of both alphabets
  // U+00C9 and U+212A (KELVIN SIGN) stay, and so does a byte that is not UTF-8.
  EXPECT_EQ(ascii_lower("\u00C9\u212A\xFFZ"), "\u00C9\u212A\xFFz");
}

// Bytes that are not UTF-8, and the steps the text rules take over them: each step is one U+FFFD
// of the given length (the maximal subpart of an ill-formed sequence, or else one byte).
struct BadBytes {
  std::string_view what;
  std::string bytes;
  std::vector<std::size_t> steps;
};

const BadBytes kBadBytes[] = {
    {"a two-byte sequence cut short by the end", "\xC3", {1}},
    {"a three-byte sequence cut short by the end", "\xE2\x82", {2}},
    {"a four-byte sequence cut short by the end", "\xF0\x9F\x8E", {3}},
    {"a sequence cut short by the next lead byte", "\xF0\x9F\xE4\xB8", {2, 2}},
    {"an overlong two-byte slash", "\xC0\xAF", {1, 1}},
    {"an overlong three-byte slash", "\xE0\x80\xAF", {1, 1, 1}},
    {"an overlong four-byte slash", "\xF0\x80\x80\xAF", {1, 1, 1, 1}},
    {"an overlong ideographic space", "\xF0\x83\x80\x80", {1, 1, 1, 1}},
    {"a high surrogate", "\xED\xA0\x80", {1, 1, 1}},
    {"a low surrogate", "\xED\xBF\xBF", {1, 1, 1}},
    {"a value above U+10FFFF", "\xF4\x90\x80\x80", {1, 1, 1, 1}},
    {"bytes above F4", "\xF5\xF8\xFE\xFF", {1, 1, 1, 1}},
    {"a lone continuation byte", "\x80", {1}},
    {"several continuation bytes", "\x80\xBF\xA0", {1, 1, 1}},
    {"the example of the Unicode standard", "\xF1\x80\x80\xE1\x80\xC2", {3, 2, 1}},
};

TEST(Text, EveryTextRuleStepsOverBadBytesAlike) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (const BadBytes& c : kBadBytes) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<std::size_t> steps;
    for (std::size_t at = 0; at < c.bytes.size();) {
      const utf8::Scalar scalar = utf8::next_scalar(c.bytes, at);
      EXPECT_FALSE(scalar.valid);
      EXPECT_EQ(scalar.value, U'\uFFFD');
      steps.push_back(scalar.length);
      at += scalar.length;
    }
    EXPECT_EQ(steps, c.steps);

    std::string replaced;
    for (std::size_t i = 0; i < c.steps.size(); ++i) replaced += kReplacement;
    EXPECT_EQ(utf8::encode(utf8::decode_lossy(c.bytes)), replaced);
    EXPECT_FALSE(utf8::is_valid(c.bytes));
    EXPECT_FALSE(utf8::decode(c.bytes).has_value());

    // Bad bytes are no white space and are kept as they are; the white space beside them still
    // goes, also where its lead byte cuts a sequence short.
    const std::string framed = " \u3000" + c.bytes + "\u2003\t";
    EXPECT_EQ(trim_white_space(framed), c.bytes);
    EXPECT_FALSE(is_blank(framed));
  }
}

TEST(Text, ValidScalarsAreOneStepEach) {
  const std::string text = "a\u00e9\u3000\U0001F3A4\u007F";
  std::vector<std::pair<char32_t, std::size_t>> steps;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Scalar scalar = utf8::next_scalar(text, at);
    EXPECT_TRUE(scalar.valid);
    steps.emplace_back(scalar.value, scalar.length);
    at += scalar.length;
  }
  const std::vector<std::pair<char32_t, std::size_t>> expected = {
      {U'a', 1}, {U'\u00e9', 2}, {U'\u3000', 3}, {U'\U0001F3A4', 4}, {U'\u007F', 1}};
  EXPECT_EQ(steps, expected);
}

TEST(Text, APathIsTextWithItsBrokenUnitsReplaced) {
  using Unit = std::filesystem::path::value_type;
  EXPECT_EQ(utf8::path_text(utf8::to_path("/t/caf\u00e9 \U0001F3A4/o'neil.wav")),
            "/t/caf\u00e9 \U0001F3A4/o'neil.wav");
  // A lone surrogate on Windows, a byte that is not UTF-8 elsewhere.
  const Unit broken =
      sizeof(Unit) == sizeof(char16_t) ? static_cast<Unit>(0xD800) : static_cast<Unit>(0xFF);
  const std::filesystem::path path(
      std::filesystem::path::string_type{static_cast<Unit>('a'), broken, static_cast<Unit>('b')});
  EXPECT_EQ(utf8::path_text(path), "a\uFFFDb");
}

}  // namespace
}  // namespace qm
