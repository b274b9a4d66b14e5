// The system's description of an errno value, in the form the program shows after its own text.
#pragma once

#include <string>

namespace qm::posix {

// "No such file or directory (os error 2)".
std::string describe_errno(int code);

}  // namespace qm::posix
