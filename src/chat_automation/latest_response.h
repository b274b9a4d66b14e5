// Reading what a chat app shows as its answer: the texts of the window's left half as they
// stream in, and the latest finished response through the app's own Copy button.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat_automation/chat_context.h"
#include "common/result.h"

namespace qm::chat {

inline constexpr std::chrono::milliseconds kCopyPause{150};
inline constexpr std::chrono::milliseconds kCopyWait{2000};
inline constexpr std::chrono::milliseconds kCopyPoll{50};

// left + (right − left + 1) / 2, in 64 bits so that no rectangle overflows it.
std::int64_t window_middle(const ElementRect& rect);

struct PositionedText {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::string text;
};

std::optional<PositionedText> left_half_text(Element& element, std::int64_t middle);
// Sorted by top, then left, equal ones in their order, and joined by blanks.
std::string join_left_half_texts(std::vector<PositionedText> texts);

// The bodies of streaming_reply and copy_latest_conversation_response.
Result<std::string> read_target_texts(ChatSystem& system, const std::optional<std::string>& target);
Result<std::string> copy_response(ChatSystem& system, const std::optional<std::string>& target);

}  // namespace qm::chat
