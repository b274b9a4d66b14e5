/*
 * Feeds literal lines to parse_helper_message and checks the optional message that comes back. One
 * table holds lines that must be read, each with the exact fields expected; a second holds lines
 * that must give nothing at all, even when most of the line is well formed. A last test builds
 * nested input to find the depth at which an otherwise good line is refused. The tests share no
 * state, so a case can be added to either table on its own.
 */
#include "native_speech/helper_message.h"

#include <gtest/gtest.h>

#include "common/json.h"

namespace qm {
namespace {

// The expected message is filled in field order: type, text, is_final, message, level. Fields left
// off the end stay empty, so {"ready"} also demands that the other four are absent.
struct ValidCase {
  std::string line;
  HelperMessage expected;
};

// The optional fields are compared as optionals, so an absent message and an empty one differ:
// {"type":"error","message":""} must give "", not nullopt.
bool same(const HelperMessage& a, const HelperMessage& b) {
  return a.type == b.type && a.text == b.text && a.is_final == b.is_final &&
         a.message == b.message && a.level == b.level;
}

TEST(HelperMessage, ReadsTheFiveKeysOfOneObject) {
  const std::vector<ValidCase> cases = {
      {R"({"type":"ready"})", {"ready"}},
      {" \t{\"type\":\"ready\"}\r\n ", {"ready"}},
      {R"({"type":"speech","text":"  two words ","isFinal":true})",
       {"speech", "  two words ", true}},
      {R"({"isFinal":false,"type":"speech"})", {"speech", std::nullopt, false}},
      {R"({"type":"error","message":""})", {"error", std::nullopt, std::nullopt, ""}},
      {R"({"type":"level","level":0})", {"level", {}, {}, {}, 0u}},
      {R"({"type":"level","level":70000})", {"level", {}, {}, {}, 70000u}},
      {R"({"type":"level","level":4294967295})", {"level", {}, {}, {}, 4294967295u}},
      {R"({"type":"speech","text":null,"isFinal":null,"message":null,"level":null})", {"speech"}},
      {R"({"type":"speech","text":"caf\u00e9 \ud83d\ude00"})",
       {"speech", "caf\xC3\xA9 \xF0\x9F\x98\x80"}},
      {R"({"type":"Ready"})", {"Ready"}},
      {R"({"type":"notice","extra":1,"extra":[1,{"type":5}],"more":{"type":"x","type":"y"}})",
       {"notice"}},
      {R"x({"type":"device","message":"Mic (USB)","id":"{0.0.1}"})x",
       {"device", {}, {}, "Mic (USB)"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_helper_message(c.line);
    // Stops the test here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(parsed.has_value()) << c.line;
    EXPECT_TRUE(same(*parsed, c.expected)) << c.line;
  }
}

// One bad known key spoils the line, even beside a good type. A null still counts as an
// appearance, so "text":null followed by "text":"b" is a repeat. Levels must be written as plain
// integers: 1.0 and 1e3 are refused although their values are whole, and 4294967296 is one past
// the range. A form feed after the object is refused because JSON does not count it as white
// space.
TEST(HelperMessage, RefusesEveryOtherLineAsAWhole) {
  const std::vector<std::string> lines = {
      "",
      " ",
      "ready",
      R"("ready")",
      R"([{"type":"ready"}])",
      "42",
      "null",
      R"({"type":"ready"} x)",
      R"({"type":"ready"}{"type":"ready"})",
      R"({"type":"ready")",
      "{}",
      R"({"type":null})",
      R"({"type":5})",
      R"({"type":{"name":"ready"}})",
      R"({"type":"ready","type":"ready"})",
      R"({"type":"speech","text":"a","text":"b"})",
      R"({"type":"speech","text":null,"text":"b"})",
      R"({"type":"speech","isFinal":true,"isFinal":true})",
      R"({"type":"error","message":"a","message":"a"})",
      R"({"type":"level","level":1,"level":1})",
      R"({"type":"speech","text":5})",
      R"({"type":"speech","text":["a"]})",
      R"({"type":"speech","isFinal":"true"})",
      R"({"type":"speech","isFinal":1})",
      R"({"type":"error","message":{"text":"x"}})",
      R"({"type":"level","level":-1})",
      R"({"type":"level","level":2.5})",
      R"({"type":"level","level":1.0})",
      R"({"type":"level","level":1e3})",
      R"({"type":"level","level":4294967296})",
      R"({"type":"level","level":"5"})",
      R"({"type":"level","level":true})",
      R"({"type":"speech","text":"\ud800"})",
      "\xEF\xBB\xBF{\"type\":\"ready\"}",
      R"({'type':'ready'})",
      R"({"type":"ready",})",
      "{\"type\":\"ready\"}\x0c",
  };
  for (const auto& line : lines) EXPECT_FALSE(parse_helper_message(line).has_value()) << line;
}

TEST(HelperMessage, AnIgnoredKeyMayNestOnlyAsDeeplyAsAnyOutsideJson) {
  // Depth 2 gives {"type":"ready","extra":[[]]}.
  const auto with_extra = [](std::size_t depth) {
    return R"({"type":"ready","extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The outer object takes one level itself, so kMaxJsonDepth - 1 arrays inside it reach the limit
  // exactly and one more passes it.
  EXPECT_TRUE(parse_helper_message(with_extra(kMaxJsonDepth - 1)).has_value());
  for (const std::size_t depth : {kMaxJsonDepth, std::size_t{100'000}}) {
    EXPECT_FALSE(parse_helper_message(with_extra(depth)).has_value()) << depth;
  }
}

}  // namespace
}  // namespace qm
