/*
 * Puts the program's name before the text, ends it with a newline and calls OutputDebugStringW.
 */
#include "platform/win32/shell/shell_log.h"

#include <windows.h>

#include <string>

#include "platform/win32/system/wide.h"

namespace qm::win32 {

void log_shell(std::string_view text) {
  OutputDebugStringW(to_wide("quillomead: " + std::string(text) + "\n").c_str());
}

}  // namespace qm::win32
