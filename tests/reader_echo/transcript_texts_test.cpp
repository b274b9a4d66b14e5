// Which passages of transcript lines are the assistant's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_echo/transcript_texts.h"

namespace qm::reader_echo {
namespace {

using Texts = std::vector<std::string>;

// An assistant line whose content is `items` (a JSON array's inside).
std::string assistant_line(const std::string& items, const std::string& extra = "") {
  // The items and the extra are pasted in as they stand, so a caller can also build content that
  // is malformed or of the wrong type. The extra lands beside the top-level type, not inside the
  // message, and must bring its own leading comma. No line break is added; callers append it where
  // they need one.
  return R"({"type":"assistant")" + extra + R"(,"message":{"role":"assistant","content":[)" +
         items + "]}}";
}

// The text isn't escaped, so a JSON escape has to be written with a doubled backslash: "\\n"
// reaches the parser as \n inside the JSON string and comes out as a real line break. An unescaped
// break here would split the transcript line in two.
std::string text_item(const std::string& text) {
  return R"({"type":"text","text":")" + text + R"("})";
}

TEST(TranscriptTexts, TakesTheTextAndThinkingOfAssistantLinesOnly) {
  struct Case {
    const char* what;
    std::string line;
    Texts expected;
  };
  const std::vector<Case> cases = {
      {"a text item", assistant_line(text_item("Hello.")), {"Hello."}},
      {"text, thinking and text in item order",
       assistant_line(text_item("one") + R"(,{"type":"thinking","thinking":"two"},)" +
                      text_item("three")),
       {"one", "two", "three"}},
      {"tool calls, typeless and unknown items are skipped",
       assistant_line(
           R"({"type":"tool_use","name":"Read","input":{"text":"x"}},{"text":"no type"},)"
           R"({"type":"image","text":"img"},"a string item",)" +
           text_item("kept")),
       {"kept"}},
      {"the key must match the type",
       assistant_line(R"({"type":"text","thinking":"wrong key"},{"type":"thinking","text":"no"})"),
       {}},
      {"a text that is not a string", assistant_line(R"({"type":"text","text":42})"), {}},
      {"blank texts (Unicode white space) are skipped",
       assistant_line(text_item(" \\t\\n") + "," + text_item("\u00a0\u3000\u2003") + "," +
                      text_item("")),
       {}},
      {"blanks around words are kept", assistant_line(text_item("  padded \\n")), {"  padded \n"}},
      {"a side chain is skipped", assistant_line(text_item("side"), R"(,"isSidechain":true)"), {}},
      {"isSidechain as a string is no side chain",
       assistant_line(text_item("used"), R"(,"isSidechain":"true")"),
       {"used"}},
      {"isSidechain false or null",
       assistant_line(text_item("f"), R"(,"isSidechain":false)"),
       {"f"}},
      {"isSidechain null", assistant_line(text_item("n"), R"(,"isSidechain":null)"), {"n"}},
      {"a user message",
       R"({"type":"user","message":{"role":"assistant","content":[)" + text_item("echo") + "]}}",
       {}},
      {"the type's case matters",
       R"({"type":"Assistant","message":{"content":[)" + text_item("x") +
           R"(]},"role":"assistant"})",
       {}},
      {"content as a string", R"({"type":"assistant","message":{"content":"plain"}})", {}},
      {"no message", R"({"type":"assistant","content":[)" + text_item("x") + "]}", {}},
      {"not JSON (a line still being written)", assistant_line(text_item("cut")).substr(0, 50), {}},
      {"without the quoted word the line is never parsed",
       R"({"type":"\u0061ssistant","message":{"content":[)" + text_item("escaped") + "]}}",
       {}},
      {"nested beyond the program's depth limit",
       assistant_line(text_item("deep") + "," + std::string(300, '[') + std::string(300, ']')),
       {}},
      {"a JSON value that is no object", R"(["assistant"])", {}},
  };
  // Each case runs as a transcript of one line, so no case can affect another, and the case's name
  // is printed when it fails.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_assistant_texts(c.line + "\n"), c.expected) << c.what;
  }
}

TEST(TranscriptTexts, KeepsTheLast30InFileOrder) {
  // 31 texts; the first line holds two of them, so only its second stays.
  std::string file = assistant_line(text_item("t0") + "," + text_item("t1")) + "\n";
  // Numbering goes on at 2 because the first line used t0 and t1, and it ends at t30. The user
  // lines in between add no text and must not use up places among the 30.
  for (int i = 2; i < 31; ++i) {
    file += R"({"type":"user","message":{"content":"between"}})"
            "\n";
    file += assistant_line(text_item("t" + std::to_string(i))) + "\n";
  }
  Texts expected;
  // From t1 to t30 makes 30 texts. Only t0 drops out although it shares its line with t1, so the
  // limit counts texts and not lines.
  for (int i = 1; i < 31; ++i) expected.push_back("t" + std::to_string(i));
  EXPECT_EQ(parse_assistant_texts(file), expected);

  std::string many;
  for (int i = 0; i < 15; ++i) {
    many += assistant_line(text_item("a" + std::to_string(i)) + "," +
                           text_item("b" + std::to_string(i)) + "," +
                           text_item("c" + std::to_string(i))) +
            "\n";
  }
  const auto last = parse_assistant_texts(many);
  ASSERT_EQ(last.size(), 30u) << "45 texts give their last 30";
  EXPECT_EQ(last.front(), "a5");
  EXPECT_EQ(last.back(), "c14");
}

TEST(TranscriptTexts, LineEndings) {
  const std::string one = assistant_line(text_item("one"));
  const std::string two = assistant_line(text_item("two"));
  const Texts both{"one", "two"};
  EXPECT_EQ(parse_assistant_texts(one + "\n" + two + "\n"), both);
  EXPECT_EQ(parse_assistant_texts(one + "\r\n" + two + "\r\n"), both) << "CR LF as LF";
  EXPECT_EQ(parse_assistant_texts(one + "\n" + two), both) << "a last line without LF counts";
  EXPECT_EQ(parse_assistant_texts(one + "\n\n\n" + two + "\n"), both) << "empty lines";
  // Joined without a break, the two objects aren't one JSON value, so the line gives nothing at
  // all; the first object isn't salvaged.
  EXPECT_EQ(parse_assistant_texts(one + two + "\n"), Texts{}) << "two values on one line";
  EXPECT_EQ(parse_assistant_texts(""), Texts{});
}

}  // namespace
}  // namespace qm::reader_echo
