// The system's error text on Linux: the C library's message for an errno value.
#include "platform/backend/system_error.h"

namespace qm {

std::string system_error_message(int code) {
  return std::generic_category().message(code);  // strerror_r: safe on any thread
}

}  // namespace qm
