// System-wide shortcut texts ("CommandOrControl+Shift+Space") as Windows hot-key modifiers and a
// virtual-key code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::win32 {

// The modifier bits of RegisterHotKey.
inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

struct ShortcutKeys {
  std::uint32_t modifiers = 0;
  std::uint32_t virtual_key = 0;
  friend bool operator==(const ShortcutKeys&, const ShortcutKeys&) = default;
};

// Modifiers and exactly one key, joined by "+", in any letter case; nullopt when the text names
// an unknown key, no key, or two keys.
std::optional<ShortcutKeys> parse_shortcut(std::string_view text);

}  // namespace qm::win32
