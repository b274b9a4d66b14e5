/*
 * Tells whether a base name is one that Windows keeps for a device, folding only ASCII letters so
 * that the locale plays no part. Fixed names must match whole, while port names are split into a
 * three-letter prefix and a remainder that must be one port digit. Nothing is trimmed here, so the
 * caller removes the extension and trailing spaces first.
 */
#include "common/windows_device_names.h"

#include <array>

namespace qm {
namespace {

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `upper` must already be in upper case, because only `text` is folded.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool is_port_number(std::string_view digit) {
  static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                    "\xC2\xB3"};
  // The superscripts take two bytes in UTF-8 and so go on to the list. "COM10" leaves "10", which
  // matches none of them.
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  for (const auto superscript : kSuperscripts) {
    if (digit == superscript) return true;
  }
  return false;
}

}  // namespace

bool is_windows_device_name(std::string_view base) {
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (const auto name : kNames) {
    if (equals_ignoring_ascii_case(base, name)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view port = base.substr(0, 3);
  return (equals_ignoring_ascii_case(port, "COM") || equals_ignoring_ascii_case(port, "LPT")) &&
         is_port_number(base.substr(3));
}

}  // namespace qm
