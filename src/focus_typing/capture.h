// The typing-target capture that begins every talk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "focus_typing/focus_context.h"
#include "focus_typing/focus_watcher.h"

namespace qm {

inline constexpr std::string_view kCaptureRefusedText =
    "Click into the text box you want to type in, then press Talk.";
inline constexpr std::string_view kUntitledTarget = "the window you were using";

// The answer of a capture.
struct TypingTargetInfo {
  std::string title;
  bool is_claude = false;

  Json to_json() const { return Json{{"title", title}, {"isClaude", is_claude}}; }
  friend bool operator==(const TypingTargetInfo&, const TypingTargetInfo&) = default;
};

// Starts the focus watcher of a capture, without waiting for it.
using StartWatcher = std::function<void(const FocusWatcher::Target& target)>;

// Decides the typing target, stores it, starts its watcher and answers its title and whether it
// is the Claude desktop app.
Result<TypingTargetInfo> capture_typing_target(FocusContext& c, const StartWatcher& start_watcher);

}  // namespace qm
