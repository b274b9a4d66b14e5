// Text on the Windows clipboard, as UTF-8.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::win32 {

// The text of a CF_UNICODETEXT block of `block_bytes` bytes: up to its first NUL, and never past
// the block (another program's data need not end in a NUL).
std::wstring_view clipboard_block_text(const wchar_t* units, std::size_t block_bytes);

// The clipboard's text; nullopt when it holds no text. Fails when another program keeps the
// clipboard open for longer than a short while.
Result<std::optional<std::string>> read_clipboard_text(HWND owner);

// Replaces the clipboard's contents with `text`.
Status write_clipboard_text(HWND owner, std::string_view text);

}  // namespace qm::win32
