#include "platform/win32/shortcut_keys.h"

#include <string>

namespace qm::win32 {
namespace {

std::string lowercase_trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::uint32_t> modifier_of(const std::string& token) {
  struct Name {
    std::string_view name;
    std::uint32_t bit;
  };
  static constexpr Name kModifiers[] = {{"ctrl", kModControl},
                                        {"control", kModControl},
                                        {"cmdorctrl", kModControl},
                                        {"commandorcontrol", kModControl},
                                        {"cmdorcontrol", kModControl},
                                        {"commandorctrl", kModControl},
                                        {"shift", kModShift},
                                        {"alt", kModAlt},
                                        {"option", kModAlt},
                                        {"super", kModWin},
                                        {"meta", kModWin},
                                        {"cmd", kModWin},
                                        {"command", kModWin},
                                        {"win", kModWin},
                                        {"windows", kModWin}};
  for (const auto& modifier : kModifiers) {
    if (token == modifier.name) return modifier.bit;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> key_of(const std::string& token) {
  if (token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') return token[0] - 'a' + 'A';
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return token[0];
  if (token.size() == 4 && token.rfind("key", 0) == 0 && token[3] >= 'a' && token[3] <= 'z') {
    return token[3] - 'a' + 'A';
  }
  if (token.size() == 6 && token.rfind("digit", 0) == 0 && token[5] >= '0' && token[5] <= '9') {
    return token[5];
  }
  if (token.size() == 7 && token.rfind("numpad", 0) == 0 && token[6] >= '0' && token[6] <= '9') {
    return 0x60 + (token[6] - '0');
  }
  // The page's own word for the keypad digits.
  if (token.size() == 4 && token.rfind("num", 0) == 0 && token[3] >= '0' && token[3] <= '9') {
    return 0x60 + (token[3] - '0');
  }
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
  ShortcutKeys keys;
  bool have_key = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t plus = text.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    const std::string token = lowercase_trimmed(text.substr(start, end - start));
    if (token.empty()) return std::nullopt;
    if (const auto modifier = modifier_of(token)) {
      keys.modifiers |= *modifier;
    } else if (const auto key = key_of(token); key && !have_key) {
      keys.virtual_key = *key;
      have_key = true;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return keys;
}

}  // namespace qm::win32
