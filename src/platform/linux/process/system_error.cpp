/*
 * Joins the standard message for an errno value with the number itself.
 */
#include "platform/linux/process/system_error.h"

#include <cstring>
#include <system_error>

namespace qm::posix {

std::string describe_errno(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace qm::posix
