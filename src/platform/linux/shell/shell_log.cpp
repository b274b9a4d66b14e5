/*
 * Writes each message to stderr as one prefixed, newline-ended line, in a single fwrite.
 */
#include "platform/linux/shell/shell_log.h"

#include <cstdio>
#include <string>

namespace qm::gtk {

void log_shell(std::string_view text) {
  const std::string line = "quillomead shell: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qm::gtk
