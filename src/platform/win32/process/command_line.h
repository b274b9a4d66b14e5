// The command line of a new process, quoted so that the child's C runtime splits it back into
// exactly the given words.
#pragma once

#include <string>
#include <vector>

namespace qm::win32 {

std::wstring build_command_line(const std::wstring& program,
                                const std::vector<std::wstring>& words);

}  // namespace qm::win32
