// The page's system-wide hotkeys as Windows hotkeys, registered on the shell's message window
// (they go with that window). Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "page_host/shell_ops.h"
#include "platform/shell.h"
#include "platform/win32/shell/hotkey_keys_win32.h"

namespace qm::win32 {

class Hotkeys {
 public:
  // Hears each press and release: the window that registered the hotkey, the hotkey's text as
  // the page gave it, and whether it was pressed or let go.
  using Listener =
      std::function<void(std::uint64_t window_id, const std::string& hotkey, bool pressed)>;

  // The timer id on `owner` that watches for releases.
  static constexpr UINT_PTR kReleaseTimer = 1;

  Hotkeys(HWND owner, Listener listener) : owner_(owner), listener_(std::move(listener)) {}
  Hotkeys(const Hotkeys&) = delete;
  Hotkeys& operator=(const Hotkeys&) = delete;

  // Carries out one hotkey operation of the window `window_id`; `hotkey` is empty for
  // UnregisterAll, which drops only that window's hotkeys.
  Reply apply(HotkeyOp op, std::uint64_t window_id, const std::string& hotkey);
  void unregister_window(std::uint64_t window_id);

  // WM_HOTKEY with this id.
  void on_hotkey(int id);
  // WM_TIMER with kReleaseTimer.
  void poll_releases();

 private:
  struct Registered {
    std::string text;
    std::uint64_t window_id = 0;
    HotkeyKeys keys;
    bool pressed = false;
  };

  int find(const std::string& text) const;
  Reply register_hotkey(std::uint64_t window_id, const std::string& text);

  HWND owner_;
  Listener listener_;
  std::map<int, Registered> registered_;
  int next_id_ = 1;
};

}  // namespace qm::win32
