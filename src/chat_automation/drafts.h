// Drafts: putting a text into a chat app's message box in one step and confirming it there, and
// clearing the box.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "chat_automation/chat_context.h"
#include "chat_automation/target_kind.h"
#include "common/result.h"

namespace qm::chat {

inline constexpr std::chrono::milliseconds kFocusPause{200};
inline constexpr std::chrono::milliseconds kConfirmPoll{40};

// CR LF pairs become LF, then white space is trimmed at both ends.
std::string normalize_draft_text(std::string_view text);

Status insert_draft(Chat& chat, Element& box, TargetKind kind, std::string_view text,
                    std::chrono::seconds deadline);
Status focus_and_insert_draft(Chat& chat, TargetKind kind, const ElementRef& window,
                              std::string_view text);

// The bodies of insert_conversation_draft and clear_conversation_draft.
Status insert_target_draft(ChatSystem& system, std::string_view draft,
                           const std::optional<std::string>& target);
Status clear_target_draft(ChatSystem& system, const std::optional<std::string>& target);

}  // namespace qm::chat
