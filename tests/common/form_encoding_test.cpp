#include "common/form_encoding.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FormEncoding, KeepsUnreservedBytesAndEncodesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"+&=%/?#~", "%2B%26%3D%25%2F%3F%23%7E"},
      {"k\ne\ty", "k%0Ae%09y"},
      {"\xC3\xA9", "%C3%A9"},                // é, byte by byte
      {std::string("a\0b", 3), "a%00b"},     // a NUL byte is encoded too
      {"\xF0\x9F\x94\x91", "%F0%9F%94%91"},  // a four-byte character
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

}  // namespace
}  // namespace qm
