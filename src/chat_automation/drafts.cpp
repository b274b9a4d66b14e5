/*
 * Writes a draft into the message box and waits until the box reads back the same text, or empties
 * the box. For an insert, the draft is trimmed, the target resolved, the box found and for some
 * kinds focused, and insert_draft then sets the value and polls it. Nothing here sends a message,
 * but send_message builds on focus_and_insert_draft, and the check before a ChatGPT send uses
 * normalize_draft_text, so changes to either reach sending too.
 */
#include "chat_automation/drafts.h"

#include "chat_automation/command_frame.h"
#include "chat_automation/composer.h"
#include "chat_automation/guarded_keys.h"
#include "chat_automation/target_resolution.h"
#include "chat_automation/text_rules.h"
#include "common/text.h"

namespace qm::chat {
namespace {

// This also decides how clear_target_draft works: these kinds are cleared by key presses, the
// others by setting an empty value.
bool focuses_first(TargetKind kind) {
  return kind == TargetKind::Claude || kind == TargetKind::Focused;
}

std::chrono::seconds confirmation_deadline(TargetKind kind) {
  return kind == TargetKind::Antigravity ? std::chrono::seconds(5) : std::chrono::seconds(1);
}

}  // namespace

std::string normalize_draft_text(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so "a\r\nb" becomes "a\nb" while a lone CR
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined += text[i];
  }
  return std::string(trim_white_space(joined));
}

Status insert_draft(Chat& chat, Element& box, TargetKind kind, std::string_view text,
                    std::chrono::seconds deadline_after) {
  const auto pattern = box.value_pattern();
  if (!pattern)
    return fail(sentence("The draft could not be typed into {}: no ValuePattern.", kind));
  if (!pattern->set_value(text)) return fail(sentence("{} would not accept the draft text.", kind));
  // An accepted set_value does not yet prove that the text is in the box, so the value is read
  // back until it matches or the time is up.
  const auto deadline = chat.clock().now() + deadline_after;
  const std::string wanted = normalize_draft_text(text);
  while (true) {
    // A value that cannot be read counts as empty, so the loop keeps polling. The read comes
    // before the deadline check, which gives even a zero wait one comparison.
    const std::string value = pattern->value().value_or("");
    if (normalize_draft_text(value) == wanted) {
      chat.log.write("insert_draft confirmed in place");
      return {};
    }
    if (chat.clock().now() >= deadline) {
      chat.log.write("insert_draft timeout; value='" + value + "'");
      // What was read last picks the sentence: any text that is not blank counts as a partial
      // draft, blank as one that never appeared.
      if (!is_blank(value))
        return fail(sentence("{} accepted only part of the draft. Nothing was sent.", kind));
      return fail(
          sentence("The draft was handed to {} but never appeared in its message box.", kind));
    }
    chat.clock().sleep_for(kConfirmPoll);
  }
}

Status focus_and_insert_draft(Chat& chat, TargetKind kind, const ElementRef& window,
                              std::string_view text) {
  auto box = find_composer(chat, kind, window);
  if (!box) return box.error();
  if (focuses_first(kind)) {
    if (!(*box)->set_focus()) return fail(sentence("The draft could not be focused in {}.", kind));
    chat.clock().sleep_for(kFocusPause);
  }
  return insert_draft(chat, **box, kind, text, confirmation_deadline(kind));
}

Status insert_target_draft(ChatSystem& system, std::string_view draft,
                           const std::optional<std::string>& target) {
  DebugLog(system.env, system.files)
      .write("insert_draft start len=" + std::to_string(draft.size()));
  // The logged length is that of the untrimmed draft: "  hi " logs 5, but 2 characters are
  // inserted.
  const std::string trimmed(trim_white_space(draft));
  if (trimmed.empty()) return fail("Say or type something first.");
  return with_target(system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Status {
    return focus_and_insert_draft(chat, resolved.kind, resolved.window, trimmed);
  });
}

Status clear_target_draft(ChatSystem& system, const std::optional<std::string>& target) {
  return with_target(system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Status {
    const auto box = find_composer(chat, resolved.kind, resolved.window);
    if (!box) return box.error();
    // The empty failures only signal that clearing did not work; the sentence below replaces them.
    const Status cleared = [&]() -> Status {
      if (focuses_first(resolved.kind)) {
        // Focus is checked again before each key, so Backspace is not pressed if the focus left
        // the box after SelectAll.
        if (send_keys_to_box(chat, *resolved.window, **box,
                             {EditKey::SelectAll, EditKey::Backspace}))
          return {};
        return fail("");
      }
      const auto pattern = (*box)->value_pattern();
      if (pattern && pattern->set_value("")) return {};
      return fail("");
    }();
    if (!cleared)
      return fail(sentence("The unsent {} message could not be cleared.", resolved.kind));
    return {};
  });
}

}  // namespace qm::chat
