/*
 * Registers hotkeys with Windows and supplies the release that Windows does not report. A press
 * that the registry accepts starts a timer on the owner window; each tick checks the held keys,
 * and the timer stops once none is down.
 */
#include "platform/win32/shell/hotkeys_win32.h"

namespace qm::win32 {
namespace {

constexpr UINT kReleasePollMillis = 30;

}  // namespace

std::optional<HotkeyRefusal> Hotkeys::grab(Id id, const Hotkey& hotkey) {
  const HotkeyKeys keys = hotkey_keys_of(hotkey);
  // MOD_NOREPEAT keeps a held key from sending WM_HOTKEY again and again.
  if (!RegisterHotKey(owner_, id, keys.modifiers | MOD_NOREPEAT, keys.virtual_key)) {
    return HotkeyRefusal::TakenElsewhere;
  }
  keys_[id] = keys;
  return std::nullopt;
}

void Hotkeys::ungrab(Id id) {
  UnregisterHotKey(owner_, id);
  keys_.erase(id);
}

void Hotkeys::on_hotkey(int id) {
  if (press(id)) SetTimer(owner_, kReleaseTimer, kReleasePollMillis, nullptr);
}

// Windows reports only the press of a hotkey; its release is found by watching the key.
void Hotkeys::poll_releases() {
  bool any_pressed = false;
  for (const Id id : held()) {
    const auto keys = keys_.find(id);
    if (keys == keys_.end()) continue;
    // The high bit is set while the key is down. Modifiers are not watched, so letting go of them
    // alone is no release.
    if ((GetAsyncKeyState(static_cast<int>(keys->second.virtual_key)) & 0x8000) != 0) {
      any_pressed = true;
      continue;
    }
    release(id);
  }
  if (!any_pressed) KillTimer(owner_, kReleaseTimer);
}

}  // namespace qm::win32
