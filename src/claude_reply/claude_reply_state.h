// Claude's reply state, read from the Claude desktop app's window: whether Claude is writing, how
// many replies the window shows and the texts of the last six.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chat_automation/chat_context.h"
#include "common/json.h"
#include "common/result.h"

namespace qm::claude {

inline constexpr unsigned kReplyDepth = 60;
inline constexpr std::size_t kRecentReplies = 6;

struct ClaudeReplyState {
  bool busy = false;
  std::uint64_t reply_count = 0;
  std::string latest;
  std::vector<std::string> recent;
  Json to_json() const;
};

bool is_live_stop_button(Element& element);
bool is_claude_reply_element(const std::vector<std::string>& tokens);

// The typing target when it is a visible Claude app window, else the front-most visible one with
// a title; 0 when there is none.
WindowHandle choose_claude_window(chat::ChatSystem& system);

// The body of claude_reply_state.
Result<ClaudeReplyState> read_claude_reply_state(chat::ChatSystem& system);

}  // namespace qm::claude
