// The page's system-wide hotkeys as Windows hotkeys, registered on the shell's message window
// (they go with that window): the registry's rules over RegisterHotKey. Window thread only.
#pragma once

#include <windows.h>

#include <map>

#include "page_host/hotkey_registry.h"
#include "platform/win32/shell/hotkey_keys_win32.h"

namespace qm::win32 {

class Hotkeys final : public HotkeyRegistry {
 public:
  // The timer id on `owner` that watches for releases.
  static constexpr UINT_PTR kReleaseTimer = 1;

  Hotkeys(HWND owner, Listener listener) : HotkeyRegistry(std::move(listener)), owner_(owner) {}
  ~Hotkeys() override { clear(); }

  // WM_HOTKEY with this id.
  void on_hotkey(int id);
  // WM_TIMER with kReleaseTimer.
  void poll_releases();

 private:
  // HotkeyRegistry
  std::optional<HotkeyRefusal> grab(Id id, const Hotkey& hotkey) override;
  void ungrab(Id id) override;

  HWND owner_;
  std::map<Id, HotkeyKeys> keys_;  // of each registered hotkey
};

}  // namespace qm::win32
