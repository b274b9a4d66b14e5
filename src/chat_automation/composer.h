// The chat app's message box inside the resolved window.
#pragma once

#include "chat_automation/chat_context.h"
#include "chat_automation/target_kind.h"
#include "common/result.h"

namespace qm::chat {

// The box, or "{} is open, but its message box is not ready yet."
Result<ElementRef> find_composer(Chat& chat, TargetKind kind, const ElementRef& window);

}  // namespace qm::chat
