/*
 * Registers global hot keys for windows and tells a listener when each is pressed and released.
 * Every shortcut lives in registered_ under the id given to Windows, and that id comes back in
 * on_hot_key. A press marks the entry and starts a timer on the owner window; poll_releases must
 * then run on each tick, until no marked key is still down.
 */
#include "platform/win32/hot_keys.h"

namespace qm::win32 {
namespace {

constexpr UINT kReleasePollMillis = 30;

}  // namespace

Reply HotKeys::apply(ShortcutOp op, std::uint64_t window_id, const std::string& shortcut) {
  switch (op) {
    case ShortcutOp::Register:
      return register_shortcut(window_id, shortcut);
    case ShortcutOp::Unregister:
      if (const int id = find(shortcut)) {
        UnregisterHotKey(owner_, id);
        registered_.erase(id);
      }
      return Reply::value(nullptr);
    case ShortcutOp::IsRegistered:
      return Reply::value(find(shortcut) != 0);
    case ShortcutOp::UnregisterAll:
      unregister_window(window_id);
      return Reply::value(nullptr);
  }
  return Reply::value(nullptr);
}

int HotKeys::find(const std::string& text) const {
  for (const auto& [id, shortcut] : registered_) {
    if (shortcut.text == text) return id;
  }
  // 0 means not found, so no hot key may be registered under id 0.
  return 0;
}

Reply HotKeys::register_shortcut(std::uint64_t window_id, const std::string& text) {
  const auto keys = parse_shortcut(text);
  if (!keys) return Reply::error("The shortcut \"" + text + "\" is not a key combination.");
  // The check covers all windows: a text held by one window is refused to another.
  if (find(text) != 0) return Reply::error("The shortcut \"" + text + "\" is already registered.");
  const int id = next_id_++;
  if (!RegisterHotKey(owner_, id, keys->modifiers | MOD_NOREPEAT, keys->virtual_key)) {
    return Reply::error("The shortcut \"" + text + "\" is already in use by another program.");
  }
  registered_[id] = Registered{text, window_id, *keys, false};
  return Reply::value(nullptr);
}

void HotKeys::unregister_window(std::uint64_t window_id) {
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (it->second.window_id != window_id) {
      ++it;
      continue;
    }
    UnregisterHotKey(owner_, it->first);
    it = registered_.erase(it);
  }
}

void HotKeys::on_hot_key(int id) {
  const auto found = registered_.find(id);
  // A second press before the release was noticed is dropped, so presses and releases reach the
  // listener in pairs.
  if (found == registered_.end() || found->second.pressed) return;
  found->second.pressed = true;
  listener_(found->second.window_id, found->second.text, true);
  SetTimer(owner_, kReleaseTimer, kReleasePollMillis, nullptr);
}

// Windows reports only the press of a hot key; its release is found by watching the key.
void HotKeys::poll_releases() {
  bool any_pressed = false;
  for (auto& [id, shortcut] : registered_) {
    if (!shortcut.pressed) continue;
    // The high bit means the key is down now. Only the main key counts; letting go of a modifier
    // alone is no release.
    if ((GetAsyncKeyState(static_cast<int>(shortcut.keys.virtual_key)) & 0x8000) != 0) {
      any_pressed = true;
      continue;
    }
    shortcut.pressed = false;
    listener_(shortcut.window_id, shortcut.text, false);
  }
  if (!any_pressed) KillTimer(owner_, kReleaseTimer);
}

}  // namespace qm::win32
