// The names that Windows opens as a device instead of a file, in any folder and whatever the
// extension: one list for every place where a name from outside becomes a file's name.
#pragma once

#include <string_view>

namespace qm {

// Whether `base`, a path component's name before its extension (before its first ".") and without
// spaces at its end, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 or LPT1 to LPT9, in any
// case of its ASCII letters; the digit may also be a superscript one, two or three (UTF-8), which
// Windows reads as the digit.
bool is_windows_device_name(std::string_view base);

}  // namespace qm
