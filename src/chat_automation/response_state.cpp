/*
 * Derives the state of a conversation from the buttons in its window: a match for the stop rule
 * means busy, and matches for the copy rule are counted as finished replies. The state is built
 * anew on each call, and nothing is remembered between calls.
 */
#include "chat_automation/response_state.h"

#include "chat_automation/buttons.h"
#include "chat_automation/command_frame.h"
#include "chat_automation/copy_rules.h"

namespace qm::chat {
namespace {

ButtonRule stop_rule(TargetKind kind) {
  const bool exact = kind == TargetKind::Codex || kind == TargetKind::ChatGPT;
  // Codex and ChatGPT need the whole name, while the other kinds also accept a longer name that
  // begins with the word.
  return {{"stop"}, exact ? NameMatch::Exact : NameMatch::Prefix, {}};
}

}  // namespace

Json ConversationResponseState::to_json() const {
  Json out = Json::object();
  out["busy"] = busy;
  // Derived from the count, so the two fields cannot disagree: 0 gives false, 3 gives true.
  out["hasCompletedResponse"] = completed_response_count > 0;
  out["completedResponseCount"] = completed_response_count;
  return out;
}

Result<ConversationResponseState> response_state(ChatSystem& system,
                                                 const std::optional<std::string>& target) {
  DebugLog(system.env, system.files).write("response_state target=" + optional_debug_form(target));
  return with_target(
      system, target,
      [&](Chat& chat, const ResolvedTarget& resolved) -> Result<ConversationResponseState> {
        // One list serves both filters, so the window is searched once. Buttons from the whole
        // window count here, while copy_response keeps only the left half.
        const auto buttons = find_buttons(chat, resolved.window);
        ConversationResponseState state;
        state.busy = !filter_matching_buttons(chat, buttons, stop_rule(resolved.kind)).empty();
        state.completed_response_count =
            filter_matching_buttons(chat, buttons, copy_rule(resolved.kind)).size();
        return state;
      });
}

}  // namespace qm::chat
