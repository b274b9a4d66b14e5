/*
 * Turns a parsed hotkey into the X11 key symbol that a grab starts from. Text goes through
 * parse_hotkey_text first, then x11_hotkey_of keeps the modifiers and has keysym_of translate the
 * key. Letters, digits and function keys are computed from the first symbol of their run, while
 * named keys are looked up in a table.
 */
#include "platform/linux/shell/hotkey_keys_x11.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace qm::gtk {
namespace {

// The X11 key symbols of the named keys, in the order of NamedKey.
constexpr auto kNamedKeysyms = std::to_array<unsigned long>({XK_space,
                                                             XK_Return,
                                                             XK_Tab,
                                                             XK_Escape,
                                                             XK_BackSpace,
                                                             XK_Delete,
                                                             XK_Insert,
                                                             XK_Home,
                                                             XK_End,
                                                             XK_Page_Up,
                                                             XK_Page_Down,
                                                             XK_Up,
                                                             XK_Down,
                                                             XK_Left,
                                                             XK_Right,
                                                             XK_minus,
                                                             XK_equal,
                                                             XK_comma,
                                                             XK_period,
                                                             XK_slash,
                                                             XK_semicolon,
                                                             XK_apostrophe,
                                                             XK_grave,
                                                             XK_bracketleft,
                                                             XK_bracketright,
                                                             XK_backslash,
                                                             XK_Pause,
                                                             XK_Print,
                                                             XK_Caps_Lock,
                                                             XK_Scroll_Lock,
                                                             XK_Num_Lock,
                                                             XF86XK_AudioPlay,
                                                             XF86XK_AudioStop,
                                                             XF86XK_AudioNext,
                                                             XF86XK_AudioPrev,
                                                             XF86XK_AudioMute,
                                                             XF86XK_AudioLowerVolume,
                                                             XF86XK_AudioRaiseVolume});
// Catches a named key added on one side alone. It compares counts, not order, so a new symbol must
// also stand at its key's position in NamedKey.
static_assert(kNamedKeysyms.size() == kNamedKeyCount);

// X11 numbers these runs without gaps, so an offset is enough: letter 2 gives XK_c, digit 7 gives
// XK_7, and keypad digit 5 gives XK_KP_5. The number must lie within its group, as it is not
// checked here.
unsigned long keysym_of(HotkeyKey key) {
  switch (key.group) {
    case HotkeyKey::Group::Letter:
      return XK_a + key.number;
    case HotkeyKey::Group::Digit:
      return XK_0 + key.number;
    case HotkeyKey::Group::KeypadDigit:
      return XK_KP_0 + key.number;
    case HotkeyKey::Group::Function:
      // Function keys count from 1, unlike the other groups: number 9 gives XK_F1 + 8, which is
      // XK_F9.
      return XK_F1 + (key.number - 1);
    case HotkeyKey::Group::Named:
      break;
  }
  // For a named key the number is the index into the table, so 0 is XK_space and 2 is XK_Tab; it
  // must be below kNamedKeyCount.
  return kNamedKeysyms[key.number];
}

}  // namespace

// The modifiers stay HotkeyModifier bits and are not X11 masks. X11Hotkeys::grab makes the masks,
// since the bits for Alt and Super depend on the keyboard's mapping.
X11Hotkey x11_hotkey_of(const Hotkey& hotkey) {
  return {hotkey.modifiers, keysym_of(hotkey.key)};
}

std::optional<X11Hotkey> parse_x11_hotkey(std::string_view text) {
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return std::nullopt;
  return x11_hotkey_of(*hotkey);
}

}  // namespace qm::gtk
