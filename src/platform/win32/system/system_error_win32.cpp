// The system's error text on Windows: FormatMessageW's message for a Win32 error code, as Windows
// words it ("Access is denied."), without the line break that ends it.
#include <windows.h>

#include <iterator>

#include "common/utf8.h"
#include "platform/backend/system_error.h"

namespace qm {

std::string system_error_message(int code) {
  wchar_t buffer[2048];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, buffer,
                                      static_cast<DWORD>(std::size(buffer)), nullptr);
  std::u16string text(buffer, buffer + length);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  if (text.empty()) return "Windows error " + std::to_string(code);
  return utf8::from_utf16(text);
}

}  // namespace qm
