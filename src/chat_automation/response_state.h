// Whether a chat app is still writing and how many finished replies its window shows, read from
// its Stop and Copy buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chat_automation/chat_context.h"
#include "common/json.h"
#include "common/result.h"

namespace qm::chat {

struct ConversationResponseState {
  bool busy = false;
  std::uint64_t completed_response_count = 0;
  Json to_json() const;
};

// The body of conversation_response_state.
Result<ConversationResponseState> response_state(ChatSystem& system,
                                                 const std::optional<std::string>& target);

}  // namespace qm::chat
