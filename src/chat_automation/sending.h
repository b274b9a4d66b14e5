// Sending a draft: insert and confirm it, then click the app's Send button or press Enter in the
// box, by the app's own path.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "chat_automation/chat_context.h"
#include "common/result.h"

namespace qm::chat {

inline constexpr std::chrono::milliseconds kSendButtonWait{2000};
inline constexpr std::chrono::milliseconds kSendButtonPoll{50};
inline constexpr std::chrono::milliseconds kEnterPause{120};

// The body of send_conversation_message.
Status send_message(ChatSystem& system, std::string_view draft,
                    const std::optional<std::string>& target);

}  // namespace qm::chat
