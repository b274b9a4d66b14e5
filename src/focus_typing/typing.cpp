/*
 * Turns text into key records and sends them in small batches, checking the focus of the target
 * before each one. A typing call holds the lock throughout: it checks the window and the elevation
 * of both processes, settles the focus, waits for held modifiers and then sends. The first failure
 * ends the call, and records already accepted are not taken back.
 */
#include "focus_typing/typing.h"

#include <algorithm>
#include <array>

#include "common/utf8.h"
#include "focus_typing/focus_return.h"
#include "focus_typing/window_facts.h"

namespace qm {
namespace {

bool is_high_surrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Control characters, as the press log counts them, that are never typed. A carriage return
// gives no key either; line feeds and tabs are typed.
bool is_untyped_control(char16_t unit) {
  if (unit == u'\n' || unit == u'\t') return false;
  // A carriage return (0x0D) falls in the first range, so CR LF gives a single Enter.
  return unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F);
}

Elevation process_is_elevated(ProcessQueries& processes, ProcessId process) {
  if (process == 0) return Elevation::Undetermined;
  return processes.elevation(process);
}

}  // namespace

std::vector<KeyRecord> key_records_for_text(std::string_view text) {
  std::vector<KeyRecord> records;
  // Valid UTF-8 has at least as many bytes as UTF-16 units, and a unit gives at most two records,
  // so this is enough room.
  records.reserve(text.size() * 2);
  for (const char16_t unit : utf8::to_utf16(text)) {
    if (unit == u'\n') {
      records.push_back(KeyRecord::key(VirtualKey::Enter, false));
      records.push_back(KeyRecord::key(VirtualKey::Enter, true));
    } else if (!is_untyped_control(unit)) {
      records.push_back(KeyRecord::unicode(unit, false));
      records.push_back(KeyRecord::unicode(unit, true));
    }
  }
  return records;
}

// Needs `start` below records.size(), as the typing loop ensures; the last record of the batch is
// read without a test.
std::size_t batch_end(std::span<const KeyRecord> records, std::size_t start) {
  const std::size_t end = std::min(records.size(), start + kRecordsPerBatch);
  const KeyRecord& last = records[end - 1];
  // U+1F600 is the units D83D and DE00. If the strokes of D83D are records 14 and 15, a batch from
  // 0 ends at 14 and the next one begins with the whole pair. The length test keeps a shortened
  // batch from being empty, which would stall the caller's loop.
  if (end < records.size() && end - start > 2 && last.kind == KeyRecord::Kind::Unicode &&
      is_high_surrogate(last.code)) {
    return end - 2;  // the high surrogate's key stroke goes with its low surrogate
  }
  return end;
}

Status send_enter_key(Keyboard& keyboard, std::span<const KeyRecord> records) {
  if (records.empty()) return {};
  if (keyboard.send(records) != records.size()) return fail(std::string(kTypingBlockedText));
  return {};
}

Status Typist::type_text_into_target(std::string_view text, bool press_enter) {
  std::lock_guard lock(typing_lock_);
  return type_locked(text, press_enter);
}

Status Typist::type_locked(std::string_view text, bool press_enter) {
  FocusState& state = c_.state;
  if (state.typing_target_window.load() == 0) {
    return fail("There was no window to type into. Nothing was typed.");
  }
  // Read again and tested for 0 again, since a capture may write it between the two loads. The
  // rest of the call keeps to this handle even if a new capture changes the target.
  const WindowHandle window = state.typing_target_window.load();
  if (window == 0 || !c_.windows.is_window(window) || !c_.windows.is_visible(window)) {
    return fail("The window you were typing in has closed. Nothing was typed.");
  }

  const Elevation target = process_is_elevated(c_.processes, c_.windows.window_process_id(window));
  const Elevation self = process_is_elevated(c_.processes, c_.processes.current_process_id());
  // A target of undetermined elevation is let through, but an undetermined level of this process
  // counts as not elevated.
  if (target == Elevation::Elevated && self != Elevation::Elevated) {
    return fail(
        "That program runs as administrator, and Windows does not let Quillomead type into it. "
        "Nothing was typed.");
  }

  const WindowHandle control = state.typing_target_control.load();
  // One deadline, 3 s from here, is handed to all focus checks of the call, including the one
  // before Enter. It is not renewed for each batch.
  const auto deadline = c_.clock.now() + kFocusDeadline;

  // Equal generations mean that the user left the target during this very talk. The focus is then
  // not pulled back, and typing goes on only if the user has already returned to the same window
  // and box.
  if (state.user_switch_generation.load() == state.capture_generation.load()) {
    const bool in_front = c_.windows.foreground_window() == window &&
                          (control == 0 || focused_control_of(c_.windows, window) == control);
    if (!in_front) return fail("You switched window or box while talking, so nothing was typed.");
  } else if (auto returned = return_to_target(c_, window, control); !returned) {
    return returned;
  }

  // A Ctrl, Alt or Windows key still held would turn the typed keys into shortcuts.
  wait_for_modifiers();

  const std::vector<KeyRecord> records = key_records_for_text(text);
  c_.keyboard.expect(records);  // the keyboard gets ready for the whole text
  std::size_t sent = 0;
  while (sent < records.size()) {
    // Without surrogates at the cuts, 40 records go out as 16, 16 and 8, each after its own focus
    // check. Focus lost after a check can thus affect at most 16 records, or eight key strokes.
    const std::size_t end = batch_end(records, sent);
    if (!target_has_focus(c_, window, control, deadline)) {
      return fail(sent == 0 ? "Another window took over just before typing. Nothing was typed."
                            : "Another window took over while typing, so the rest was not typed "
                              "anywhere else.");
    }
    const std::span<const KeyRecord> batch(records.data() + sent, end - sent);
    if (c_.keyboard.send(batch) != batch.size()) return fail(std::string(kTypingBlockedText));
    c_.clock.sleep_for(kBatchPause);
    sent = end;
  }

  if (press_enter) {
    c_.clock.sleep_for(kEnterPause);
    // Checked again because another window may have come to the front during the pause. With an
    // empty text this is the only check made in the sending phase.
    if (!target_has_focus(c_, window, control, deadline)) {
      return fail("Another window took over before Enter. The words were typed but not sent.");
    }
    const std::array enter = {KeyRecord::key(VirtualKey::Enter, false),
                              KeyRecord::key(VirtualKey::Enter, true)};
    return send_enter_key(c_.keyboard, enter);
  }
  return {};
}

void Typist::wait_for_modifiers() {
  const auto until = c_.clock.now() + kModifierWait;
  constexpr std::array modifiers = {InputKey::Shift, InputKey::Control, InputKey::Alt,
                                    InputKey::LeftWin, InputKey::RightWin};
  for (;;) {
    // Running out of time is not reported: the caller goes on after 1.5 s even if a modifier is
    // still down.
    if (!c_.keys.any_down(modifiers) || c_.clock.now() >= until) return;
    c_.clock.sleep_for(kModifierPoll);
  }
}

Status Typist::send_copy_chord() {
  std::lock_guard lock(typing_lock_);
  // The read hotkey that asked for the copy may still be held: with its Alt (or Shift) down the
  // chord would be another combination, and copy nothing.
  wait_for_modifiers();
  // Control goes down first and up last, so that both C records fall while it is held.
  const std::array chord = {
      KeyRecord::key(VirtualKey::Control, false), KeyRecord::key(VirtualKey::C, false),
      KeyRecord::key(VirtualKey::C, true), KeyRecord::key(VirtualKey::Control, true)};
  if (c_.keyboard.send(chord) != chord.size()) return fail(std::string(kTypingBlockedText));
  return {};
}

}  // namespace qm
