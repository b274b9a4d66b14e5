// A Claude reply's text rebuilt from the Text elements inside its element: words on a line joined
// by blanks, blocks by blank lines (from the vertical gaps), and code fenced with three backticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace qm::claude {

inline constexpr int kMaxTextDepth = 40;
// Pieces less than this many pixels apart belong to one line.
inline constexpr std::int64_t kLineGap = 7;

struct MessagePiece {
  std::string text;  // trimmed, never empty
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  bool code = false;
  friend bool operator==(const MessagePiece&, const MessagePiece&) = default;
};

// Appends the pieces of the element and its descendants (raw view, at most 40 levels below the
// reply element at depth 0), the element's own piece first. `tokens`: the element's class tokens
// when already read.
void collect_message_pieces(AccessibilityClient& client, Element& element, bool in_code, int depth,
                            std::vector<MessagePiece>& pieces,
                            const std::vector<std::string>* tokens = nullptr);

std::string join_message_pieces(const std::vector<MessagePiece>& pieces);

}  // namespace qm::claude
