// Joining a reply's text pieces: lines, blocks and fenced code.
#include <gtest/gtest.h>

#include <cstdint>

#include "claude_reply/reply_text.h"

namespace qm::test {
namespace {

using claude::MessagePiece;

MessagePiece text(std::string t, std::int32_t top, std::int32_t bottom) {
  return {std::move(t), top, bottom, false};
}
MessagePiece code(std::string t, std::int32_t top, std::int32_t bottom) {
  return {std::move(t), top, bottom, true};
}

TEST(JoinMessagePieces, GapsFencesAndTrim) {
  struct Case {
    std::vector<MessagePiece> pieces;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{text("Hello", 0, 20), text("world", 23, 40)}, "Hello world"},
      {{text("Hello", 0, 20), text("world", 40, 60)}, "Hello\n\nworld"},
      {{text("Hello", 0, 20), text("world", 10, 30)}, "Hello world"},  // overlapping
      {{text("A", 0, 10), code("B", 20, 30), code("C", 40, 50), text("D", 60, 70)},
       "A\n\n```\nB\nC\n```\n\nD"},
      {{text("A", 0, 10), code("B", 20, 30), code("C", 33, 50), text("D", 60, 70)},
       "A\n\n```\nB C\n```\n\nD"},
      {{code("x = 1", 0, 10)}, "```\nx = 1\n```"},
      {{text("Run", 0, 10), code("ls", 100, 110)}, "Run\n\n```\nls\n```"},
      // Edges far apart: the gap must not wrap around to a small number.
      {{text("far", INT32_MIN, INT32_MIN), text("away", INT32_MAX, INT32_MAX)}, "far\n\naway"},
  };
  for (const auto& c : cases) EXPECT_EQ(claude::join_message_pieces(c.pieces), c.joined);
}

}  // namespace
}  // namespace qm::test
