// The Copy buttons under finished replies, by app.
#pragma once

#include "chat_automation/buttons.h"
#include "chat_automation/target_kind.h"

namespace qm::chat {

// Claude and Focused use the looser name match, the other kinds the exact one. Both the reply
// count in response_state and the button choice in copy_response depend on this rule.
inline ButtonRule copy_rule(TargetKind kind) {
  switch (kind) {
    case TargetKind::Claude:
    case TargetKind::Focused:
      return {{"copy"}, NameMatch::Contains, {"code"}};
    case TargetKind::Codex:
    case TargetKind::ChatGPT:
      return {{"copy"}, NameMatch::Exact, {"code"}};
    case TargetKind::Antigravity:
      return {{"copy response"}, NameMatch::Exact, {"code"}};
  }
  return {{"copy"}, NameMatch::Exact, {"code"}};
}

}  // namespace qm::chat
