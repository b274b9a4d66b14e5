/*
 * Turns a hotkey into the two numbers Windows registers it by: a mask of modifier bits and a
 * virtual-key code. Text is parsed by parse_hotkey_text first; a successful result goes through
 * hotkey_keys_of, which maps the modifiers bit by bit and the key by its group.
 */
#include "platform/win32/shell/hotkey_keys_win32.h"

#include <array>

namespace qm::win32 {
namespace {

// The virtual-key codes of the named keys, in the order of NamedKey.
constexpr auto kNamedVirtualKeys = std::to_array<std::uint32_t>(
    {0x20, 0x0D, 0x09, 0x1B, 0x08, 0x2E, 0x2D, 0x24, 0x23, 0x21, 0x22, 0x26, 0x28,
     0x25, 0x27, 0xBD, 0xBB, 0xBC, 0xBE, 0xBF, 0xBA, 0xDE, 0xC0, 0xDB, 0xDD, 0xDC,
     0x13, 0x2C, 0x14, 0x91, 0x90, 0xB3, 0xB2, 0xB0, 0xB1, 0xAD, 0xAE, 0xAF});
static_assert(kNamedVirtualKeys.size() == kNamedKeyCount);

// Letters and digits have virtual-key codes equal to their ASCII codes, so Letter 2 gives 'A' + 2
// = 0x43, the C key. Those groups count from 0, but Function counts from 1: F5 gives 0x70 + 4 =
// 0x74.
std::uint32_t virtual_key_of(HotkeyKey key) {
  switch (key.group) {
    case HotkeyKey::Group::Letter:
      return 'A' + key.number;
    case HotkeyKey::Group::Digit:
      return '0' + key.number;
    case HotkeyKey::Group::KeypadDigit:
      return 0x60 + key.number;  // VK_NUMPAD0...
    case HotkeyKey::Group::Function:
      return 0x70 + (key.number - 1);  // VK_F1...
    case HotkeyKey::Group::Named:
      break;
  }
  // For a named key the number is a table index, so it must stay below kNamedKeyCount.
  return kNamedVirtualKeys[key.number];
}

}  // namespace

HotkeyKeys hotkey_keys_of(const Hotkey& hotkey) {
  HotkeyKeys keys;
  if ((hotkey.modifiers & kHotkeyAlt) != 0) keys.modifiers |= kModAlt;
  if ((hotkey.modifiers & kHotkeyControl) != 0) keys.modifiers |= kModControl;
  if ((hotkey.modifiers & kHotkeyShift) != 0) keys.modifiers |= kModShift;
  if ((hotkey.modifiers & kHotkeySuper) != 0) keys.modifiers |= kModWin;
  keys.virtual_key = virtual_key_of(hotkey.key);
  return keys;
}

std::optional<HotkeyKeys> parse_hotkey(std::string_view text) {
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return std::nullopt;
  return hotkey_keys_of(*hotkey);
}

}  // namespace qm::win32
