// The shell's log lines, for a debugger (the program has no console).
#pragma once

#include <string_view>

namespace qm::win32 {

void log_shell(std::string_view text);

}  // namespace qm::win32
