/*
 * Turns a shortcut text into the modifier bits and virtual-key code that RegisterHotKey takes. The
 * text is first split into modifier flags and one key token; the token is then looked up by its
 * shape (letter, digit, keypad digit, function key) and, failing that, in a table of names. If
 * either the split or the lookup fails, the whole text is refused, so no half-filled result gets
 * out.
 */
#include "platform/win32/shortcut_keys.h"

#include <string>

#include "page_host/hotkey_text.h"

namespace qm::win32 {
namespace {

// Gives the virtual-key code for one key token, or nullopt when it is unknown. Comparisons are
// exact and against lower-case text, so the token must already be in lower case. Both plain names
// ("a", "7") and the longer forms ("keya", "digit7") are understood.
std::optional<std::uint32_t> key_of(const std::string& token) {
  // Virtual-key codes for letters equal the upper-case ASCII codes, so "a" gives 0x41. Digits
  // likewise equal their own characters, which is why they are returned unchanged below.
  if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') return token[0] - 'a' + 'A';
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return token[0];
  if (token.size() == 4 && token.rfind("key", 0) == 0 && token[3] >= 'a' && token[3] <= 'z') {
    return token[3] - 'a' + 'A';
  }
  if (token.size() == 6 && token.rfind("digit", 0) == 0 && token[5] >= '0' && token[5] <= '9') {
    return token[5];
  }
  if (token.size() == 7 && token.rfind("numpad", 0) == 0 && token[6] >= '0' && token[6] <= '9') {
    // Keypad digits have codes of their own, running from 0x60: "numpad7" gives 0x67, while
    // "digit7" gives 0x37.
    return 0x60 + (token[6] - '0');
  }
  // The page's own word for the keypad digits.
  if (token.size() == 4 && token.rfind("num", 0) == 0 && token[3] >= '0' && token[3] <= '9') {
    return 0x60 + (token[3] - '0');
  }
  // Function keys F1 to F24 run from 0x70, so "f12" gives 0x70 + 11 = 0x7B. A lone "f" was already
  // taken as a letter. Returning early for "f0", "f25" or "fx" loses nothing, because no name in
  // the table below starts with "f".
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return std::nullopt;
      number = number * 10 + (token[i] - '0');
    }
    if (number >= 1 && number <= 24) return 0x70 + (number - 1);
    return std::nullopt;
  }
  struct Name {
    std::string_view name;
    std::uint32_t key;
  };
  // Several names may share a code, such as "esc" and "escape". "plus" is spelled out because "+"
  // itself joins the parts of a shortcut, and it shares 0xBB with "equal" as both sit on one key.
  // The punctuation codes follow the US layout; other layouts may print different characters on
  // those keys.
  static constexpr Name kKeys[] = {{"space", 0x20},
                                   {"enter", 0x0D},
                                   {"return", 0x0D},
                                   {"tab", 0x09},
                                   {"escape", 0x1B},
                                   {"esc", 0x1B},
                                   {"backspace", 0x08},
                                   {"delete", 0x2E},
                                   {"del", 0x2E},
                                   {"insert", 0x2D},
                                   {"home", 0x24},
                                   {"end", 0x23},
                                   {"pageup", 0x21},
                                   {"pagedown", 0x22},
                                   {"up", 0x26},
                                   {"arrowup", 0x26},
                                   {"down", 0x28},
                                   {"arrowdown", 0x28},
                                   {"left", 0x25},
                                   {"arrowleft", 0x25},
                                   {"right", 0x27},
                                   {"arrowright", 0x27},
                                   {"minus", 0xBD},
                                   {"-", 0xBD},
                                   {"equal", 0xBB},
                                   {"=", 0xBB},
                                   {"plus", 0xBB},
                                   {"comma", 0xBC},
                                   {",", 0xBC},
                                   {"period", 0xBE},
                                   {".", 0xBE},
                                   {"slash", 0xBF},
                                   {"/", 0xBF},
                                   {"semicolon", 0xBA},
                                   {";", 0xBA},
                                   {"quote", 0xDE},
                                   {"'", 0xDE},
                                   {"backquote", 0xC0},
                                   {"`", 0xC0},
                                   {"bracketleft", 0xDB},
                                   {"[", 0xDB},
                                   {"bracketright", 0xDD},
                                   {"]", 0xDD},
                                   {"backslash", 0xDC},
                                   {"\\", 0xDC},
                                   {"pause", 0x13},
                                   {"printscreen", 0x2C},
                                   {"capslock", 0x14},
                                   {"scrolllock", 0x91},
                                   {"numlock", 0x90},
                                   {"mediaplaypause", 0xB3},
                                   {"mediastop", 0xB2},
                                   {"mediatracknext", 0xB0},
                                   {"mediatrackprevious", 0xB1},
                                   {"audiovolumemute", 0xAD},
                                   {"audiovolumedown", 0xAE},
                                   {"audiovolumeup", 0xAF}};
  for (const auto& key : kKeys) {
    if (token == key.name) return key.key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ShortcutKeys> parse_shortcut(std::string_view text) {
  const auto parts = split_hotkey_text(text);
  if (!parts) return std::nullopt;
  const auto key = key_of(parts->key);
  if (!key) return std::nullopt;
  ShortcutKeys keys;
  // Translated flag by flag, so the two sets of constants need not have the same values. Control
  // and Shift with "space" give modifiers 0x2 | 0x4 = 0x6 and key 0x20. A key without modifiers is
  // accepted here and leaves `modifiers` at 0.
  if ((parts->modifiers & kHotkeyAlt) != 0) keys.modifiers |= kModAlt;
  if ((parts->modifiers & kHotkeyControl) != 0) keys.modifiers |= kModControl;
  if ((parts->modifiers & kHotkeyShift) != 0) keys.modifiers |= kModShift;
  if ((parts->modifiers & kHotkeySuper) != 0) keys.modifiers |= kModWin;
  keys.virtual_key = *key;
  return keys;
}

}  // namespace qm::win32
