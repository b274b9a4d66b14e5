#include "platform/win32/shell/hotkeys_win32.h"

namespace qm::win32 {
namespace {

constexpr UINT kReleasePollMillis = 30;

}  // namespace

Reply Hotkeys::apply(HotkeyOp op, std::uint64_t window_id, const std::string& hotkey) {
  switch (op) {
    case HotkeyOp::Register:
      return register_hotkey(window_id, hotkey);
    case HotkeyOp::Unregister:
      if (const int id = find(hotkey)) {
        UnregisterHotKey(owner_, id);
        registered_.erase(id);
      }
      return Reply::value(nullptr);
    case HotkeyOp::IsRegistered:
      return Reply::value(find(hotkey) != 0);
    case HotkeyOp::UnregisterAll:
      unregister_window(window_id);
      return Reply::value(nullptr);
  }
  return Reply::value(nullptr);
}

int Hotkeys::find(const std::string& text) const {
  for (const auto& [id, hotkey] : registered_) {
    if (hotkey.text == text) return id;
  }
  return 0;
}

Reply Hotkeys::register_hotkey(std::uint64_t window_id, const std::string& text) {
  const auto keys = parse_hotkey(text);
  if (!keys) return Reply::error("The shortcut \"" + text + "\" is not a key combination.");
  if (find(text) != 0) return Reply::error("The shortcut \"" + text + "\" is already registered.");
  const int id = next_id_++;
  if (!RegisterHotKey(owner_, id, keys->modifiers | MOD_NOREPEAT, keys->virtual_key)) {
    return Reply::error("The shortcut \"" + text + "\" is already in use by another program.");
  }
  registered_[id] = Registered{text, window_id, *keys, false};
  return Reply::value(nullptr);
}

void Hotkeys::unregister_window(std::uint64_t window_id) {
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (it->second.window_id != window_id) {
      ++it;
      continue;
    }
    UnregisterHotKey(owner_, it->first);
    it = registered_.erase(it);
  }
}

void Hotkeys::on_hotkey(int id) {
  const auto found = registered_.find(id);
  if (found == registered_.end() || found->second.pressed) return;
  found->second.pressed = true;
  listener_(found->second.window_id, found->second.text, true);
  SetTimer(owner_, kReleaseTimer, kReleasePollMillis, nullptr);
}

// Windows reports only the press of a hotkey; its release is found by watching the key.
void Hotkeys::poll_releases() {
  bool any_pressed = false;
  for (auto& [id, hotkey] : registered_) {
    if (!hotkey.pressed) continue;
    if ((GetAsyncKeyState(static_cast<int>(hotkey.keys.virtual_key)) & 0x8000) != 0) {
      any_pressed = true;
      continue;
    }
    hotkey.pressed = false;
    listener_(hotkey.window_id, hotkey.text, false);
  }
  if (!any_pressed) KillTimer(owner_, kReleaseTimer);
}

}  // namespace qm::win32
