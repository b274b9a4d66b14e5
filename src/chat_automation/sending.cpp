/*
 * Puts a draft into the message box and then sends it in the way the target kind needs.
 * send_message first runs focus_and_insert_draft, and a send step starts only after the text was
 * confirmed in the box. Codex and ChatGPT check window and text once more and accept only a single
 * live Send button; Claude gets Enter; Focused and Antigravity prefer a button and use Enter when
 * none is usable. Each step looks the box up again instead of keeping the element used for typing.
 */
#include "chat_automation/sending.h"

#include "chat_automation/buttons.h"
#include "chat_automation/command_frame.h"
#include "chat_automation/composer.h"
#include "chat_automation/drafts.h"
#include "chat_automation/guarded_keys.h"
#include "chat_automation/text_rules.h"
#include "common/text.h"

namespace qm::chat {
namespace {

// A missing pattern and a refused click give the same sentence. Success means that the click was
// accepted, not that the message was seen to leave.
Status invoke(Element& button, const std::string& failure) {
  const auto pattern = button.invoke_pattern();
  if (!pattern || !pattern->invoke()) return fail(failure);
  return {};
}

Status send_chatgpt(Chat& chat, const ResolvedTarget& resolved, const std::string& draft) {
  const TargetKind kind = resolved.kind;
  // The window is looked up a second time because it may have changed while the draft was typed. A
  // handle that cannot be read counts as a change.
  const auto again = find_chatgpt_window(chat, kind);
  if (!again) return again.error();
  const auto first = resolved.window->native_window_handle();
  const auto second = again->window->native_window_handle();
  if (!first || !second || *first != *second)
    return fail(
        sentence("{} changed windows before the message could be sent. Nothing was sent.", kind));
  const auto box = find_composer(chat, kind, resolved.window);
  if (!box) return box.error();
  const auto pattern = (*box)->value_pattern();
  // A box without a value pattern and a value that cannot be read both end as no value, and
  // nothing is sent unverified.
  const auto value = pattern ? pattern->value() : std::nullopt;
  if (!value) return fail(sentence("{} could not verify the final draft. Nothing was sent.", kind));
  // Both sides are normalized, so different line endings or outer white space do not count as a
  // change.
  if (normalize_draft_text(*value) != normalize_draft_text(draft))
    return fail(sentence("{}'s draft changed before Send. Nothing was sent.", kind));
  const auto deadline = chat.clock().now() + kSendButtonWait;
  const ButtonRule rule{{"send"}, NameMatch::Exact, {}};
  while (true) {
    // The buttons are searched again in each round, so one that appears or becomes usable during
    // the wait is picked up.
    const auto live = keep_usable_elements(matching_buttons(chat, resolved.window, rule));
    // Exactly one button is clicked. None means waiting until the deadline, while two or more end
    // the attempt at once, since nothing here tells which one belongs to the draft.
    if (live.size() == 1)
      return invoke(*live.front(), sentence("{}'s Send button could not be clicked.", kind));
    if (live.size() > 1)
      return fail(sentence("{} exposed more than one live Send button. Nothing was sent.", kind));
    if (chat.clock().now() >= deadline)
      return fail(sentence("{}'s Send button did not become ready. Nothing was sent.", kind));
    chat.clock().sleep_for(kSendButtonPoll);
  }
}

// Focus, the pause, then Enter, each with its own sentence.
Status focus_and_press_enter(Chat& chat, const ResolvedTarget& resolved, Element& box) {
  if (!box.set_focus())
    return fail(
        sentence("The draft is in {}, but Windows could not focus the input.", resolved.kind));
  chat.clock().sleep_for(kEnterPause);
  // This call sets the focus again and presses Enter only if the window is in front and the focus
  // is in the box, so a switch to another program during the pause ends in the failure sentence.
  if (!send_keys_to_box(chat, *resolved.window, box, {EditKey::Enter}))
    return fail(sentence("The draft is in {}, but Windows could not press Send.", resolved.kind));
  return {};
}

Status send_claude(Chat& chat, const ResolvedTarget& resolved) {
  const auto box = find_composer(chat, resolved.kind, resolved.window);
  if (!box) return box.error();
  return focus_and_press_enter(chat, resolved, **box);
}

Status send_focused(Chat& chat, const ResolvedTarget& resolved) {
  const auto box = find_composer(chat, resolved.kind, resolved.window);
  if (!box) return box.error();
  if (!(*box)->set_focus())
    return fail(
        sentence("The draft is in {}, but Windows could not focus the input.", resolved.kind));
  chat.clock().sleep_for(kEnterPause);
  // The button is looked for only after the focus and the pause, so the list shows the window as
  // it is then.
  const auto button = first_usable_element(
      matching_buttons(chat, resolved.window, {{"send", "submit"}, NameMatch::Contains, {}}));
  if (button) {
    chat.log.write("focused send: clicking live Send button '" + button->name().value_or("") + "'");
    // A click that fails ends the attempt; Enter is tried only when no usable button was found.
    return invoke(*button, "The Send button could not be clicked.");
  }
  if (!send_keys_to_box(chat, *resolved.window, **box, {EditKey::Enter}))
    return fail(sentence("The draft is in {}, but Windows could not press Send.", resolved.kind));
  return {};
}

Status send_antigravity(Chat& chat, const ResolvedTarget& resolved) {
  // The box is required even if a button does the sending, so a window without one fails before
  // any click.
  const auto box = find_composer(chat, resolved.kind, resolved.window);
  if (!box) return box.error();
  const auto button = first_usable_element(
      matching_buttons(chat, resolved.window, {{"send"}, NameMatch::Contains, {}}));
  if (button) {
    chat.log.write("antigravity send: clicking live Send button '" + button->name().value_or("") +
                   "'");
    return invoke(*button, "The Send button could not be clicked.");
  }
  chat.log.write("antigravity send: Send button not found, falling back to Enter");
  return focus_and_press_enter(chat, resolved, **box);
}

}  // namespace

Status send_message(ChatSystem& system, std::string_view draft,
                    const std::optional<std::string>& target) {
  DebugLog(system.env, system.files).write("send_message start");
  const std::string trimmed(trim_white_space(draft));
  if (trimmed.empty()) return fail("Say or type something first.");
  return with_target(system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Status {
    // If the text was not confirmed, its error is returned as it is and no send step runs.
    if (auto inserted = focus_and_insert_draft(chat, resolved.kind, resolved.window, trimmed);
        !inserted)
      return inserted;
    switch (resolved.kind) {
      case TargetKind::Codex:
      case TargetKind::ChatGPT:
        // The trimmed draft goes along because this path compares it with the box before sending;
        // the other kinds rely on the check made while inserting.
        return send_chatgpt(chat, resolved, trimmed);
      case TargetKind::Claude:
        return send_claude(chat, resolved);
      case TargetKind::Focused:
        return send_focused(chat, resolved);
      case TargetKind::Antigravity:
        return send_antigravity(chat, resolved);
    }
    return {};
  });
}

}  // namespace qm::chat
