// Whether a chat app is open and ready for a draft, and whether its window is in front.
#pragma once

#include <optional>
#include <string>

#include "chat_automation/chat_context.h"
#include "common/json.h"
#include "common/result.h"

namespace qm::chat {

struct ConversationTargetStatus {
  bool found = false;
  bool ready = false;
  std::string name;
  std::string label;
  std::string detail;
  Json to_json() const;
};

// The record for a failure sentence.
ConversationTargetStatus failed_status(const std::string& detail);
// The record answered when the body ended abnormally.
ConversationTargetStatus stopped_status();

ConversationTargetStatus target_status(ChatSystem& system,
                                       const std::optional<std::string>& target);
Result<bool> target_is_foreground(ChatSystem& system, const std::optional<std::string>& target);

}  // namespace qm::chat
