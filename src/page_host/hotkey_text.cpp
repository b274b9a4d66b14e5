#include "page_host/hotkey_text.h"

namespace qm {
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

}  // namespace

std::optional<HotkeyText> split_hotkey_text(std::string_view text) {
  HotkeyText parts;
  bool have_key = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t plus = text.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    std::string token = lowercase_trimmed(text.substr(start, end - start));
    if (token.empty()) return std::nullopt;
    if (const auto modifier = modifier_of(token)) {
      parts.modifiers |= *modifier;
    } else if (!have_key) {
      parts.key = std::move(token);
      have_key = true;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return parts;
}

}  // namespace qm
