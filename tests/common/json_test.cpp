#include "common/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

std::string nested(std::size_t depth, const std::string& inside = "0") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(JsonNesting, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  };
  const std::vector<Case> cases = {
      {"", 0, true},
      {"7", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {R"({"a":[{"b":[]}]})", 4, true},
      {R"({"a":[{"b":[]}]})", 3, false},
      {"[][][][]", 1, true},  // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, true},
      {R"(["a \"[[[[ quoted", "\\"])", 1, true},  // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, false},              // an escaped backslash does end it
      {"]]]]" + nested(2), 1, false},             // stray closers do not lower the count
      {"[[[[ never closed", 3, false},
      {"\"[[[[ never closed", 3, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text << " limit " << c.limit;
  }
}

TEST(JsonNesting, ParseRefusesDeepDocumentsBeforeTheParserSeesThem) {
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).has_value());
  EXPECT_TRUE(parse_json(R"({"deep":)" + nested(kMaxJsonDepth - 1) + "}").has_value());
  EXPECT_FALSE(parse_json(nested(kMaxJsonDepth + 1)).has_value());
  for (const std::size_t depth : {10'000u, 100'000u, 1'000'000u}) {
    EXPECT_FALSE(parse_json(R"({"x":)" + nested(depth) + R"(,"y":0})").has_value()) << depth;
    EXPECT_FALSE(parse_json(std::string(depth, '{')).has_value()) << depth;
  }
  // Deep-looking text inside a string is no nesting at all.
  const auto text = parse_json("[\"" + std::string(100'000, '[') + "\"]");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->at(0).get<std::string>().size(), 100'000u);
}

}  // namespace
}  // namespace qm
