// The system's description of an error, in the form the program appends to its own sentences.
#pragma once

#include <string>
#include <system_error>

namespace qm {

// "Permission denied (os error 13)".
inline std::string describe_system_error(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace qm
