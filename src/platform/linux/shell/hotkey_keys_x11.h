// The page's hotkey texts ("CommandOrControl+Shift+Space", "Super+F9", "Num5") as modifiers
// and one X11 key symbol.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "page_host/hotkey_text.h"

namespace qm::gtk {

struct X11Hotkey {
  std::uint32_t modifiers = 0;  // HotkeyModifier bits
  unsigned long keysym = 0;     // an X11 KeySym
  friend bool operator==(const X11Hotkey&, const X11Hotkey&) = default;
};

// The X11 key symbol of the key, with the same modifiers.
X11Hotkey x11_hotkey_of(const Hotkey& hotkey);

// Modifiers and exactly one key, joined by "+", in any letter case, with the key words of the
// page's hotkeys and the usual other names of the same keys (Ctrl, KeyA, Digit7, Numpad5,
// ArrowUp...); nullopt when the text names an unknown key, no key, or two keys.
std::optional<X11Hotkey> parse_x11_hotkey(std::string_view text);

}  // namespace qm::gtk
