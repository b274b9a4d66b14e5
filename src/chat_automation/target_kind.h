// The chat apps a conversation command acts on, and the top-level window it chose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/accessibility.h"

namespace qm::chat {

enum class TargetKind : std::uint8_t { Claude, Codex, ChatGPT, Antigravity, Focused };

std::string_view display_name(TargetKind kind);
std::string_view label(TargetKind kind);
// "{}" in the pattern replaced by the kind's display name.
std::string sentence(std::string_view pattern, TargetKind kind);

struct ResolvedTarget {
  TargetKind kind;
  ElementRef window;
};

enum class ChatGptMode : std::uint8_t { Codex, ChatGPT, ChatGPTWork };

}  // namespace qm::chat
