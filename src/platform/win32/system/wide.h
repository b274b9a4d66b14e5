// The one place where the program's UTF-8 text meets the UTF-16 of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace qm::win32 {

// UTF-8 -> UTF-16; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view text);
// UTF-16 -> UTF-8; unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

}  // namespace qm::win32
