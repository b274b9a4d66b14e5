// The page's hotkey texts ("CommandOrControl+Shift+Space", "Super+F9", "Num5"): modifier words
// and one key word joined by "+", in any letter case, with the page's key words and the usual
// other names of the same keys (Ctrl, KeyA, Digit7, Numpad5, ArrowUp...). The key comes out the
// same on every system; each shell maps it to its own key codes with a small table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

enum HotkeyModifier : std::uint32_t {
  kHotkeyControl = 1,
  kHotkeyAlt = 2,
  kHotkeyShift = 4,
  kHotkeySuper = 8,
};

// The keys with a name of their own, in the order of the shells' tables.
enum class NamedKey : std::uint8_t {
  Space,
  Enter,
  Tab,
  Escape,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  Up,
  Down,
  Left,
  Right,
  Minus,
  Equal,  // also "plus": the key that carries "+"
  Comma,
  Period,
  Slash,
  Semicolon,
  Quote,
  Backquote,
  BracketLeft,
  BracketRight,
  Backslash,
  Pause,
  PrintScreen,
  CapsLock,
  ScrollLock,
  NumLock,
  MediaPlayPause,
  MediaStop,
  MediaTrackNext,
  MediaTrackPrevious,
  AudioVolumeMute,
  AudioVolumeDown,
  AudioVolumeUp,
};
inline constexpr std::size_t kNamedKeyCount = static_cast<std::size_t>(NamedKey::AudioVolumeUp) + 1;

// One key: a letter (0 for A ... 25 for Z), a digit of the main keys or of the keypad (0-9), a
// function key (1-24), or a named key.
struct HotkeyKey {
  enum class Group : std::uint8_t { Letter, Digit, KeypadDigit, Function, Named };
  Group group = Group::Letter;
  unsigned number = 0;  // the letter's, digit's or function key's number; a NamedKey's value
  friend bool operator==(const HotkeyKey&, const HotkeyKey&) = default;
};

struct Hotkey {
  std::uint32_t modifiers = 0;  // HotkeyModifier bits
  HotkeyKey key;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// nullopt when a part is empty, or the text names an unknown key, no key or two keys.
std::optional<Hotkey> parse_hotkey_text(std::string_view text);

}  // namespace qm
