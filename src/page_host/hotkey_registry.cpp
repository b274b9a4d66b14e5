/*
 * Keeps the list of registered shortcuts, carries out the page's requests on it and reports
 * presses and releases to a listener. An entry is added only after its grab succeeds and is
 * ungrabbed when it is removed, so the list and the grabs stay in step. The id given to the grab
 * is what later leads a press or release back to the entry, and with it to the window and the text
 * that was registered.
 */
#include "page_host/hotkey_registry.h"

#include <algorithm>

namespace qm {
namespace {

std::string quoted(const std::string& text) {
  return "The shortcut \"" + text + "\"";
}

std::string refusal_text(const std::string& text, HotkeyRefusal refusal) {
  switch (refusal) {
    case HotkeyRefusal::TakenElsewhere:
      return quoted(text) + " is already in use by another program.";
    case HotkeyRefusal::KeyMissing:
      return quoted(text) + " names a key that this keyboard does not have.";
    case HotkeyRefusal::Failed:
      break;
  }
  return quoted(text) + " could not be registered with the desktop.";
}

}  // namespace

Reply HotkeyRegistry::apply(HotkeyOp op, std::uint64_t window_id, const std::string& text) {
  switch (op) {
    case HotkeyOp::Register: {
      const Status registered = register_hotkey(window_id, text);
      // Registering is the only operation that can answer with an error; the two removals answer
      // null even when nothing matched.
      if (!registered.ok()) return Reply::error(registered.error().message);
      break;
    }
    case HotkeyOp::Unregister:
      unregister(text);
      break;
    case HotkeyOp::IsRegistered:
      return Reply::value(is_registered(text));
    case HotkeyOp::UnregisterAll:
      unregister_all(window_id);
      break;
  }
  return Reply::value(nullptr);
}

Status HotkeyRegistry::register_hotkey(std::uint64_t window_id, const std::string& text) {
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return fail(quoted(text) + " is not a key combination.");
  // Comparing the parsed hotkey as well as the text stops two spellings of one combination from
  // both being registered. Entries of all windows are compared.
  const bool taken = std::ranges::any_of(
      entries_, [&](const Entry& entry) { return entry.text == text || entry.hotkey == *hotkey; });
  if (taken) return fail(quoted(text) + " is already registered.");
  // A refused grab still uses up its id, so a later registration gets a different one.
  const Id id = next_id_++;
  if (const auto refusal = grab(id, *hotkey)) return fail(refusal_text(text, *refusal));
  entries_.push_back({id, window_id, text, *hotkey, false});
  return {};
}

void HotkeyRegistry::unregister(const std::string& text) {
  const auto found =
      std::ranges::find_if(entries_, [&](const Entry& entry) { return entry.text == text; });
  if (found != entries_.end()) drop(found);
}

void HotkeyRegistry::unregister_all(std::uint64_t window_id) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->window_id == window_id) {
      ungrab(entry->id);
      // Erasing moves the later entries down, so the loop continues from the iterator that erase
      // returns and must not advance it as well.
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
}

void HotkeyRegistry::clear() {
  for (const Entry& entry : entries_) ungrab(entry.id);
  entries_.clear();
}

bool HotkeyRegistry::is_registered(const std::string& text) const {
  return std::ranges::any_of(entries_, [&](const Entry& entry) { return entry.text == text; });
}

bool HotkeyRegistry::press(Id id) {
  Entry* entry = find(id);
  // Repeated presses while the key is held, and unknown ids, return false without reaching the
  // listener.
  if (entry == nullptr || entry->held) return false;
  // Set before the listener runs, so a nested press of the same id is already seen as a repeat.
  entry->held = true;
  // The listener may change the registry: it hears a copy.
  const Entry reported = *entry;
  listener_(reported.window_id, reported.text, true);
  return true;
}

void HotkeyRegistry::release(Id id) {
  Entry* entry = find(id);
  // A release is reported only after a reported press; an entry removed in between is no longer
  // found, and nothing is sent.
  if (entry == nullptr || !entry->held) return;
  entry->held = false;
  const Entry reported = *entry;
  listener_(reported.window_id, reported.text, false);
}

bool HotkeyRegistry::is_held(Id id) const {
  const Entry* entry = find(id);
  return entry != nullptr && entry->held;
}

std::vector<HotkeyRegistry::Id> HotkeyRegistry::held() const {
  std::vector<Id> ids;
  for (const Entry& entry : entries_) {
    if (entry.held) ids.push_back(entry.id);
  }
  return ids;
}

// The pointer refers into the vector, so it must not be used after entries are added or removed.
const HotkeyRegistry::Entry* HotkeyRegistry::find(Id id) const {
  const auto found =
      std::ranges::find_if(entries_, [id](const Entry& entry) { return entry.id == id; });
  return found == entries_.end() ? nullptr : &*found;
}

HotkeyRegistry::Entry* HotkeyRegistry::find(Id id) {
  const auto found =
      std::ranges::find_if(entries_, [id](const Entry& entry) { return entry.id == id; });
  return found == entries_.end() ? nullptr : &*found;
}

void HotkeyRegistry::drop(std::vector<Entry>::iterator entry) {
  // The id is read from the entry, so the ungrab has to come before the erase.
  ungrab(entry->id);
  entries_.erase(entry);
}

}  // namespace qm
