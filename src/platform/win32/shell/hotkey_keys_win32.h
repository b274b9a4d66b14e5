// System-wide hotkey texts ("CommandOrControl+Shift+Space") as Windows hotkey modifiers and a
// virtual-key code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "page_host/hotkey_text.h"

namespace qm::win32 {

// The modifier bits of RegisterHotKey.
inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

struct HotkeyKeys {
  std::uint32_t modifiers = 0;
  std::uint32_t virtual_key = 0;
  friend bool operator==(const HotkeyKeys&, const HotkeyKeys&) = default;
};

// The virtual-key code of the key, with the modifiers as RegisterHotKey's bits.
HotkeyKeys hotkey_keys_of(const Hotkey& hotkey);

// Modifiers and exactly one key, joined by "+", in any letter case; nullopt when the text names
// an unknown key, no key, or two keys.
std::optional<HotkeyKeys> parse_hotkey(std::string_view text);

}  // namespace qm::win32
