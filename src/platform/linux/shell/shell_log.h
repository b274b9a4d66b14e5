// The shell's log lines on the standard error stream.
#pragma once

#include <string_view>

namespace qm::gtk {

void log_shell(std::string_view text);

}  // namespace qm::gtk
