/*
 * Turns the text of a hotkey into modifier bits and one X11 key symbol. split_hotkey_text first
 * cuts the text into modifiers and a key token, then key_of looks the token up; when either step
 * yields nothing, so does the whole parse. The lookup tries patterns first (single characters,
 * prefixed letters and digits, function keys) and falls back to a fixed table of names. It
 * compares with lower-case text only, so it relies on the split to hand over lower-case tokens.
 */
#include "platform/linux/shell/shortcut_text.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <string>

namespace qm {
namespace {

// The digit of a token "<prefix><digit>", or -1.
int digit_after(const std::string& token, std::string_view prefix) {
  // The length test leaves room for exactly one character after the prefix, so with "num" the
  // token "num5" goes on, while "num", "numlock" and "numpad5" stop here.
  if (token.size() != prefix.size() + 1 || token.rfind(prefix, 0) != 0) return -1;
  const char last = token.back();
  return last >= '0' && last <= '9' ? last - '0' : -1;
}

// Answers with the symbol of the key without Shift: a letter gives its lower-case symbol. A token
// that fits no pattern and no table entry gives nullopt.
std::optional<unsigned long> key_of(const std::string& token) {
  // X11 numbers the symbols of a to z and of 0 to 9 in unbroken runs, so the offset is enough: "c"
  // gives XK_a + 2, which is XK_c.
  if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') return XK_a + (token[0] - 'a');
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return XK_0 + (token[0] - '0');
  if (token.size() == 4 && token.rfind("key", 0) == 0 && token[3] >= 'a' && token[3] <= 'z') {
    return XK_a + (token[3] - 'a');
  }
  if (const int digit = digit_after(token, "digit"); digit >= 0) return XK_0 + digit;
  // The keypad digits have symbols of their own: "numpad5" and "num5" give XK_KP_5, while "5" and
  // "digit5" give XK_5.
  if (const int digit = digit_after(token, "numpad"); digit >= 0) return XK_KP_0 + digit;
  if (const int digit = digit_after(token, "num"); digit >= 0) return XK_KP_0 + digit;
  // A lone "f" was already taken as a letter above. No name in the table has this form, so a token
  // that fails here can be refused at once.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return std::nullopt;
      number = number * 10 + (token[i] - '0');
    }
    // For "f12" the loop gives 1, then 1 * 10 + 2 = 12, and the result is XK_F1 + 11, which is
    // XK_F12. "f0" and "f25" are out of range.
    if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
    return std::nullopt;
  }
  struct Name {
    std::string_view name;
    unsigned long keysym;
  };
  // Several names may share one symbol, but each name should stand here once, as the first match
  // wins. Names must be in lower case to be found.
  static constexpr Name kKeys[] = {{"space", XK_space},
                                   {"enter", XK_Return},
                                   {"return", XK_Return},
                                   {"tab", XK_Tab},
                                   {"escape", XK_Escape},
                                   {"esc", XK_Escape},
                                   {"backspace", XK_BackSpace},
                                   {"delete", XK_Delete},
                                   {"del", XK_Delete},
                                   {"insert", XK_Insert},
                                   {"home", XK_Home},
                                   {"end", XK_End},
                                   {"pageup", XK_Page_Up},
                                   {"pagedown", XK_Page_Down},
                                   {"up", XK_Up},
                                   {"arrowup", XK_Up},
                                   {"down", XK_Down},
                                   {"arrowdown", XK_Down},
                                   {"left", XK_Left},
                                   {"arrowleft", XK_Left},
                                   {"right", XK_Right},
                                   {"arrowright", XK_Right},
                                   {"minus", XK_minus},
                                   {"-", XK_minus},
                                   {"equal", XK_equal},
                                   {"=", XK_equal},
                                   {"plus", XK_equal},  // the key that carries "+"
                                   {"comma", XK_comma},
                                   {",", XK_comma},
                                   {"period", XK_period},
                                   {".", XK_period},
                                   {"slash", XK_slash},
                                   {"/", XK_slash},
                                   {"semicolon", XK_semicolon},
                                   {";", XK_semicolon},
                                   {"quote", XK_apostrophe},
                                   {"'", XK_apostrophe},
                                   {"backquote", XK_grave},
                                   {"`", XK_grave},
                                   {"bracketleft", XK_bracketleft},
                                   {"[", XK_bracketleft},
                                   {"bracketright", XK_bracketright},
                                   {"]", XK_bracketright},
                                   {"backslash", XK_backslash},
                                   {"\\", XK_backslash},
                                   {"pause", XK_Pause},
                                   {"printscreen", XK_Print},
                                   {"capslock", XK_Caps_Lock},
                                   {"scrolllock", XK_Scroll_Lock},
                                   {"numlock", XK_Num_Lock},
                                   {"mediaplaypause", XF86XK_AudioPlay},
                                   {"mediastop", XF86XK_AudioStop},
                                   {"mediatracknext", XF86XK_AudioNext},
                                   {"mediatrackprevious", XF86XK_AudioPrev},
                                   {"audiovolumemute", XF86XK_AudioMute},
                                   {"audiovolumedown", XF86XK_AudioLowerVolume},
                                   {"audiovolumeup", XF86XK_AudioRaiseVolume}};
  for (const auto& key : kKeys) {
    if (token == key.name) return key.keysym;
  }
  return std::nullopt;
}

}  // namespace

// "Super+F9" leaves the key token "f9", which becomes XK_F1 + 8, or XK_F9.
std::optional<ShortcutCombination> parse_shortcut_text(std::string_view text) {
  const auto parts = split_hotkey_text(text);
  if (!parts) return std::nullopt;
  const auto key = key_of(parts->key);
  if (!key) return std::nullopt;
  // The modifiers pass through as HotkeyModifier bits; they are not X11 modifier masks.
  return ShortcutCombination{parts->modifiers, *key};
}

}  // namespace qm
