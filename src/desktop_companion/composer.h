// The chat app's message box inside the resolved window.
#pragma once

#include "common/result.h"
#include "desktop_companion/chat_context.h"
#include "desktop_companion/target_kind.h"

namespace qm::chat {

// The box, or "{} is open, but its message box is not ready yet."
Result<ElementRef> find_composer(Chat& chat, TargetKind kind, const ElementRef& window);

}  // namespace qm::chat
