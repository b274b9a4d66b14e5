// The page's shortcut texts ("CommandOrControl+Shift+Space", "Super+F9", "Num5") as modifiers
// and one X11 key symbol.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "page_host/hotkey_text.h"

namespace qm {

struct ShortcutCombination {
  std::uint32_t modifiers = 0;  // HotkeyModifier bits
  unsigned long keysym = 0;     // an X11 KeySym
  friend bool operator==(const ShortcutCombination&, const ShortcutCombination&) = default;
};

// Modifiers and exactly one key, joined by "+", in any letter case, with the key words of the
// page's hotkeys and the usual other names of the same keys (Ctrl, KeyA, Digit7, Numpad5,
// ArrowUp...); nullopt when the text names an unknown key, no key, or two keys.
std::optional<ShortcutCombination> parse_shortcut_text(std::string_view text);

}  // namespace qm
