// The page's shortcut texts ("CommandOrControl+Shift+Space", "Super+F9", "Num5"): modifier words
// and one key word joined by "+", in any letter case. Each shell maps the key word to its own key
// codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum HotkeyModifier : std::uint32_t {
  kHotkeyControl = 1,
  kHotkeyAlt = 2,
  kHotkeyShift = 4,
  kHotkeySuper = 8,
};

struct HotkeyText {
  std::uint32_t modifiers = 0;  // HotkeyModifier bits
  std::string key;              // the one key word, trimmed and lower-cased
};

// nullopt when a part is empty, or the text names no key or two keys.
std::optional<HotkeyText> split_hotkey_text(std::string_view text);

}  // namespace qm
