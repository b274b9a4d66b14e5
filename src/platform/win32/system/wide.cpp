/*
 * Converts between UTF-8 and wide strings by way of char16_t strings; the equal sizes asserted
 * below let each unit be copied unchanged.
 */
#include "platform/win32/system/wide.h"

#include "common/utf8.h"

namespace qm::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows stores UTF-16 in wchar_t");

std::wstring to_wide(std::string_view text) {
  const std::u16string units = utf8::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  return utf8::from_utf16(units);
}

}  // namespace qm::win32
