/*
 * Turns a hotkey text into modifier bits and one key, keeping no state between calls. The parser
 * cuts the text at each "+", trims and lowercases the piece, offers it to the modifier table first
 * and to the key rules second, and gives up on the whole text at the first piece that fits
 * neither. Different spellings of one combination come out as equal Hotkey values, so results can
 * be compared directly: "Ctrl+KeyA" equals "control + a".
 */
#include "page_host/hotkey_text.h"

#include <string>

#include "common/text.h"

namespace qm {
namespace {

// Only spaces are trimmed, so a tab stays in the token and makes it an unknown word. A piece of
// nothing but spaces comes out empty, which the parser refuses.
std::string lowercase_trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return ascii_lower(text);
}

// Compares whole words exactly, so the token must already be in lower case. nullopt means only
// that the word is no modifier; the parser then tries it as a key.
std::optional<std::uint32_t> modifier_of(const std::string& token) {
  struct Name {
    std::string_view name;
    std::uint32_t bit;
  };
  // The "or" words mean Control on every system, while "cmd" and "command" alone mean Super:
  // "CmdOrCtrl+K" and "Cmd+K" are different hotkeys.
  static constexpr Name kModifiers[] = {
      {"ctrl", kHotkeyControl},         {"control", kHotkeyControl},
      {"cmdorctrl", kHotkeyControl},    {"commandorcontrol", kHotkeyControl},
      {"cmdorcontrol", kHotkeyControl}, {"commandorctrl", kHotkeyControl},
      {"shift", kHotkeyShift},          {"alt", kHotkeyAlt},
      {"option", kHotkeyAlt},           {"super", kHotkeySuper},
      {"meta", kHotkeySuper},           {"cmd", kHotkeySuper},
      {"command", kHotkeySuper},        {"win", kHotkeySuper},
      {"windows", kHotkeySuper}};
  for (const auto& modifier : kModifiers) {
    if (token == modifier.name) return modifier.bit;
  }
  return std::nullopt;
}

// The digit of a token "<prefix><digit>", or -1.
int digit_after(const std::string& token, std::string_view prefix) {
  // Exactly one character may follow the prefix, which keeps the prefixes apart: with "num",
  // "num5" gives 5, but "numpad5" and "numlock" are too long and give -1. The search from position
  // 0 matches at the start of the token only.
  if (token.size() != prefix.size() + 1 || token.rfind(prefix, 0) != 0) return -1;
  const char last = token.back();
  return last >= '0' && last <= '9' ? last - '0' : -1;
}

// The callers pass numbers of zero or more, so the cast keeps the value.
HotkeyKey in_group(HotkeyKey::Group group, int number) {
  return {group, static_cast<unsigned>(number)};
}

// Tries the patterned words first and the table of names last. The token must be trimmed and in
// lower case.
std::optional<HotkeyKey> key_of(const std::string& token) {
  using Group = HotkeyKey::Group;
  // Counts from the letter "a", so "c" gives 2. A lone "f" is taken here as a letter and never
  // reaches the function keys below.
  if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') {
    return in_group(Group::Letter, token[0] - 'a');
  }
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') {
    return in_group(Group::Digit, token[0] - '0');
  }
  // "keyc" gives 2, the same key as plain "c".
  if (token.size() == 4 && token.rfind("key", 0) == 0 && token[3] >= 'a' && token[3] <= 'z') {
    return in_group(Group::Letter, token[3] - 'a');
  }
  if (const int digit = digit_after(token, "digit"); digit >= 0) {
    return in_group(Group::Digit, digit);
  }
  if (const int digit = digit_after(token, "numpad"); digit >= 0) {
    return in_group(Group::KeypadDigit, digit);
  }
  // The page's own word for the keypad digits.
  if (const int digit = digit_after(token, "num"); digit >= 0) {
    return in_group(Group::KeypadDigit, digit);
  }
  // "f12" is read digit by digit as 1 * 10 + 2 = 12. Two or three characters starting with "f" are
  // settled here without a look at the table, so a new key name of that shape would have to be
  // tested before this branch. "f0", "f25" and "fn" are refused.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return std::nullopt;
      number = number * 10 + (token[i] - '0');
    }
    if (number >= 1 && number <= 24) return in_group(Group::Function, number);
    return std::nullopt;
  }
  struct Name {
    std::string_view name;
    NamedKey key;
  };
  // The key that carries "+" needs the word "plus", because a "+" in the text is always a
  // separator and never arrives here as a token.
  static constexpr Name kKeys[] = {{"space", NamedKey::Space},
                                   {"enter", NamedKey::Enter},
                                   {"return", NamedKey::Enter},
                                   {"tab", NamedKey::Tab},
                                   {"escape", NamedKey::Escape},
                                   {"esc", NamedKey::Escape},
                                   {"backspace", NamedKey::Backspace},
                                   {"delete", NamedKey::Delete},
                                   {"del", NamedKey::Delete},
                                   {"insert", NamedKey::Insert},
                                   {"home", NamedKey::Home},
                                   {"end", NamedKey::End},
                                   {"pageup", NamedKey::PageUp},
                                   {"pagedown", NamedKey::PageDown},
                                   {"up", NamedKey::Up},
                                   {"arrowup", NamedKey::Up},
                                   {"down", NamedKey::Down},
                                   {"arrowdown", NamedKey::Down},
                                   {"left", NamedKey::Left},
                                   {"arrowleft", NamedKey::Left},
                                   {"right", NamedKey::Right},
                                   {"arrowright", NamedKey::Right},
                                   {"minus", NamedKey::Minus},
                                   {"-", NamedKey::Minus},
                                   {"equal", NamedKey::Equal},
                                   {"=", NamedKey::Equal},
                                   {"plus", NamedKey::Equal},
                                   {"comma", NamedKey::Comma},
                                   {",", NamedKey::Comma},
                                   {"period", NamedKey::Period},
                                   {".", NamedKey::Period},
                                   {"slash", NamedKey::Slash},
                                   {"/", NamedKey::Slash},
                                   {"semicolon", NamedKey::Semicolon},
                                   {";", NamedKey::Semicolon},
                                   {"quote", NamedKey::Quote},
                                   {"'", NamedKey::Quote},
                                   {"backquote", NamedKey::Backquote},
                                   {"`", NamedKey::Backquote},
                                   {"bracketleft", NamedKey::BracketLeft},
                                   {"[", NamedKey::BracketLeft},
                                   {"bracketright", NamedKey::BracketRight},
                                   {"]", NamedKey::BracketRight},
                                   {"backslash", NamedKey::Backslash},
                                   {"\\", NamedKey::Backslash},
                                   {"pause", NamedKey::Pause},
                                   {"printscreen", NamedKey::PrintScreen},
                                   {"capslock", NamedKey::CapsLock},
                                   {"scrolllock", NamedKey::ScrollLock},
                                   {"numlock", NamedKey::NumLock},
                                   {"mediaplaypause", NamedKey::MediaPlayPause},
                                   {"mediastop", NamedKey::MediaStop},
                                   {"mediatracknext", NamedKey::MediaTrackNext},
                                   {"mediatrackprevious", NamedKey::MediaTrackPrevious},
                                   {"audiovolumemute", NamedKey::AudioVolumeMute},
                                   {"audiovolumedown", NamedKey::AudioVolumeDown},
                                   {"audiovolumeup", NamedKey::AudioVolumeUp}};
  for (const auto& key : kKeys) {
    if (token == key.name) return HotkeyKey{Group::Named, static_cast<unsigned>(key.key)};
  }
  return std::nullopt;
}

}  // namespace

// "Ctrl+Shift+K" gives modifiers 1 | 4 = 5 and letter 10. The words may come in any order, a
// repeated modifier sets the same bit again, and a key without modifiers is accepted.
std::optional<Hotkey> parse_hotkey_text(std::string_view text) {
  Hotkey hotkey;
  bool have_key = false;
  std::size_t start = 0;
  // The test includes the end of the text, so that an empty text and one ending in "+" still yield
  // an empty token and are refused. With a plain "less than", "Ctrl+K+" would pass as "Ctrl+K".
  while (start <= text.size()) {
    const std::size_t plus = text.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    const std::string token = lowercase_trimmed(text.substr(start, end - start));
    if (token.empty()) return std::nullopt;
    // A word that is a modifier never counts as the key. Once a key is found, any other word that
    // is no modifier fails the text, even the same key again, as in "a+a".
    if (const auto modifier = modifier_of(token)) {
      hotkey.modifiers |= *modifier;
    } else if (!have_key) {
      const auto key = key_of(token);
      if (!key) return std::nullopt;
      hotkey.key = *key;
      have_key = true;
    } else {
      return std::nullopt;
    }
    // The loop must end here: npos + 1 wraps to 0 and would start the text over.
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Modifiers alone, such as "Ctrl+Shift", are no hotkey.
  if (!have_key) return std::nullopt;
  return hotkey;
}

}  // namespace qm
