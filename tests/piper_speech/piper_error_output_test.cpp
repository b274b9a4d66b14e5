// The end of a one-shot run's error output that is kept for its sentence.
#include "piper_speech/piper_error_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ByteTail, KeepsTheLastBytesFromAWholeCharacterOn) {
  const std::string e_acute = "\xC3\xA9";   // two bytes
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const struct {
    std::vector<std::string> appended;
    std::string kept;
  } cases[] = {
      {{}, ""},
      {{"abc", "de"}, "abcde"},
      {{"abcdefgh"}, "abcdefgh"},          // exactly the limit: nothing dropped
      {{"abcdefgh", "ij"}, "cdefghij"},    // dropped from the front
      {{"0123456789abcdef"}, "89abcdef"},  // one append beyond the limit
      {{"abc", "0123456789abcdef", "XY"}, "abcdefXY"},
      {{"12", e_acute + "abcdef"}, e_acute + "abcdef"},  // a whole character at the cut stays
      {{"1", e_acute + "abcdefg"}, "abcdefg"},           // half a character is dropped
      {{"1234567", euro + "abcdef"}, "abcdef"},          // the cut leaves 2 of its 3 bytes
      {{"\x80\x80z"}, "\x80\x80z"},  // nothing dropped: bytes that are no character stay
  };
  for (const auto& c : cases) {
    ByteTail tail(8);
    std::string all;
    for (const auto& bytes : c.appended) {
      tail.append(bytes);
      all += bytes;
    }
    EXPECT_EQ(tail.text(), c.kept) << all;
  }
}

TEST(ByteTail, ManySmallAppendsKeepOnlyTheEnd) {
  ByteTail tail(kKeptErrorOutput);
  std::string all;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = std::to_string(i) + "\n";
    tail.append(line);
    all += line;
  }
  EXPECT_EQ(tail.text(), all.substr(all.size() - kKeptErrorOutput));
}

}  // namespace
}  // namespace qm
