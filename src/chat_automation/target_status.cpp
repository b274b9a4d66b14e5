/*
 * Answers two questions about a target: is it ready for a draft, and is its window in front. Both
 * resolve the target through with_target and run a short body on the result. Readiness means that
 * the composer was found; a failure on the way becomes a status record whose found flag is derived
 * from the failure's wording.
 */
#include "chat_automation/target_status.h"

#include "chat_automation/command_frame.h"
#include "chat_automation/composer.h"

namespace qm::chat {

Json ConversationTargetStatus::to_json() const {
  Json out = Json::object();
  out["found"] = found;
  out["ready"] = ready;
  out["name"] = name;
  out["label"] = label;
  out["detail"] = detail;
  return out;
}

ConversationTargetStatus failed_status(const std::string& detail) {
  // The leading space matters: "ChatGPT is open, but..." counts as found, while "is not open" does
  // not match. The "Neither" sentence also ends in " is open." and has to be excluded by its full
  // text.
  const bool found = detail.find(" is open") != std::string::npos &&
                     detail != "Neither Claude, ChatGPT, Codex, nor Antigravity IDE is open.";
  return {found, false, "", "Claude, ChatGPT, Codex, or Antigravity IDE", detail};
}

ConversationTargetStatus stopped_status() {
  return {false, false, "", "Claude, ChatGPT, or Codex", std::string(kStoppedUnexpectedly)};
}

ConversationTargetStatus target_status(ChatSystem& system,
                                       const std::optional<std::string>& target) {
  const auto status = with_target(
      system, target,
      [&](Chat& chat, const ResolvedTarget& resolved) -> Result<ConversationTargetStatus> {
        const auto box = find_composer(chat, resolved.kind, resolved.window);
        if (!box) return box.error();
        return ConversationTargetStatus{
            true, true, std::string(display_name(resolved.kind)), std::string(label(resolved.kind)),
            sentence("{} is open and its message box is ready.", resolved.kind)};
      });
  if (!status) return failed_status(status.error().message);
  return *status;
}

Result<bool> target_is_foreground(ChatSystem& system, const std::optional<std::string>& target) {
  return with_target(
      system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Result<bool> {
        const auto handle = resolved.window->native_window_handle();
        // An unreadable handle is reported as a failure, because false would claim that the window
        // is behind another.
        if (!handle) return fail(sentence("{}'s Windows handle is unavailable.", resolved.kind));
        return *handle == chat.windows().foreground_window();
      });
}

}  // namespace qm::chat
