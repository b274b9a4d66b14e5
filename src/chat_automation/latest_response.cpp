/*
 * Reads replies in two ways. read_target_texts gathers the names of text elements that start in
 * the window's left half and joins them in reading order, without touching the clipboard.
 * copy_response presses the last matching Copy button in that half, waits for the clipboard's
 * sequence number to change and returns the new text. Both use window_middle as the dividing line,
 * but they treat an unreadable position differently: texts are dropped, buttons are kept.
 */
#include "chat_automation/latest_response.h"

#include <algorithm>

#include "chat_automation/buttons.h"
#include "chat_automation/command_frame.h"
#include "chat_automation/copy_rules.h"
#include "chat_automation/element_search.h"
#include "chat_automation/text_rules.h"
#include "common/text.h"

namespace qm::chat {
namespace {

constexpr unsigned kTextDepth = 40;

// Without a middle all buttons stay, and so does a button whose rectangle cannot be read. The
// order is kept, since copy_response takes the last one.
std::vector<ElementRef> left_half_buttons(const std::vector<ElementRef>& buttons,
                                          std::optional<std::int64_t> middle) {
  if (!middle) return buttons;
  std::vector<ElementRef> kept;
  for (const auto& button : buttons) {
    const auto rect = button->bounding_rectangle();
    if (!rect || rect->left < *middle) kept.push_back(button);
  }
  return kept;
}

// Waits until the clipboard changed after the click; false when it did not within the wait.
bool clipboard_changed(Chat& chat, std::uint32_t before, Clock::Monotonic clicked) {
  chat.clock().sleep_for(kCopyPause);
  // The deadline counts from the click, so the first pause is part of the 2000 ms and not added to
  // it.
  const auto deadline = clicked + kCopyWait;
  while (chat.system.clipboard.sequence_number() == before) {
    if (chat.clock().now() >= deadline) return false;
    chat.clock().sleep_for(kCopyPoll);
  }
  return true;
}

}  // namespace

std::int64_t window_middle(const ElementRect& rect) {
  const std::int64_t left = rect.left;
  const std::int64_t right = rect.right;
  // The half is rounded up for odd widths: 0 and 5 give 3, and 0 and 1920 give 960. On a screen
  // left of the origin, -1920 and 0 give -960.
  return left + (right - left + 1) / 2;
}

std::optional<PositionedText> left_half_text(Element& element, std::int64_t middle) {
  const auto name = element.name();
  if (!name) return std::nullopt;
  std::string text(trim_white_space(*name));
  if (text.empty()) return std::nullopt;
  const auto rect = element.bounding_rectangle();
  // Only the left edge counts: a wide text that starts before the middle is kept whole, and one
  // that starts exactly on it is dropped.
  if (!rect || rect->left >= middle) return std::nullopt;
  return PositionedText{rect->top, rect->left, std::move(text)};
}

std::string join_left_half_texts(std::vector<PositionedText> texts) {
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    // Tops are compared exactly, so a text at top 101, left 0 comes after one at top 100, left
    // 300.
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  std::string out;
  for (const auto& entry : texts) {
    if (!out.empty()) out += ' ';
    out += entry.text;
  }
  return out;
}

Result<std::string> read_target_texts(ChatSystem& system,
                                      const std::optional<std::string>& target) {
  return with_target(
      system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Result<std::string> {
        // For these kinds the answer is an empty text and a success, given before the window is
        // read.
        if (resolved.kind == TargetKind::Codex || resolved.kind == TargetKind::ChatGPT)
          return std::string();
        const auto rect = resolved.window->bounding_rectangle();
        if (!rect) return fail("The window's position could not be read.");
        const std::int64_t middle = window_middle(*rect);
        const auto found = find_all(
            chat.client,
            {.root = resolved.window, .depth_limit = kTextDepth, .control_type = kTextControl});
        std::vector<PositionedText> texts;
        // A failed search, which includes finding no text at all, ends as an empty string and not
        // as an error.
        if (found) {
          for (const auto& element : *found.value) {
            if (auto text = left_half_text(*element, middle)) texts.push_back(std::move(*text));
          }
        }
        return join_left_half_texts(std::move(texts));
      });
}

Result<std::string> copy_response(ChatSystem& system, const std::optional<std::string>& target) {
  DebugLog(system.env, system.files).write("copy_response target=" + optional_debug_form(target));
  return with_target(
      system, target, [&](Chat& chat, const ResolvedTarget& resolved) -> Result<std::string> {
        const TargetKind kind = resolved.kind;
        const auto rect = resolved.window->bounding_rectangle();
        // Here an unreadable window position only switches the left-half filter off, while
        // read_target_texts fails on it.
        const std::optional<std::int64_t> middle =
            rect ? std::optional(window_middle(*rect)) : std::nullopt;
        const auto buttons =
            left_half_buttons(matching_buttons(chat, resolved.window, copy_rule(kind)), middle);
        if (buttons.empty())
          return fail(sentence("No completed {} response is available yet.", kind));
        const std::string not_copied =
            sentence("The latest {} response could not be copied.", kind);
        // The last button kept is the one pressed, so the order of the list decides which reply is
        // copied.
        const auto pattern = buttons.back()->invoke_pattern();
        if (!pattern) return fail(not_copied);
        // The number must be read before the click; read afterwards, it could already include the
        // copy, and the wait would run out although the text had arrived.
        const std::uint32_t before = chat.system.clipboard.sequence_number();
        if (!pattern->invoke()) return fail(not_copied);
        if (!clipboard_changed(chat, before, chat.clock().now())) return fail(not_copied);
        // Reached only after the clipboard changed, so text that was there before the click is not
        // returned as the reply.
        auto read = chat.system.clipboard.read_text();
        if (read.outcome == ClipboardText::Outcome::NotOpened)
          return fail("Windows could not open the clipboard.");
        if (read.outcome == ClipboardText::Outcome::NoText)
          return fail("The copied response could not be read.");
        if (is_blank(read.text)) return fail(sentence("The copied {} response was empty.", kind));
        return std::move(read.text);
      });
}

}  // namespace qm::chat
