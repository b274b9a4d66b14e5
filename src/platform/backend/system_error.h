// The system's description of an error, in the one form the program appends to its sentences:
// the system's own message, " (os error ", the code in decimal and ")". On Windows, for example,
// "Access is denied. (os error 5)"; on Linux "Permission denied (os error 13)".
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace qm {

// The system's own message for one of its error codes, without a final line break: the text of
// FormatMessageW for a Win32 error code on Windows, the C library's text for an errno value on
// Linux.
std::string system_error_message(int code);

// "<message> (os error <code>)".
inline std::string with_os_error_code(std::string_view message, int code) {
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// The description of an error code of this system (a Win32 error code, an errno value).
inline std::string describe_system_error(int code) {
  return with_os_error_code(system_error_message(code), code);
}

// The description of an error that the C++ runtime reports: a code of the system category is
// described by the system; any other by the runtime's own message for it.
inline std::string describe_system_error(const std::error_code& error) {
  if (error.category() == std::system_category()) return describe_system_error(error.value());
  return with_os_error_code(error.message(), error.value());
}

}  // namespace qm
