// Processes on Linux: the executable path from /proc. Linux has no elevation of the Windows kind,
// so no process is ever reported as elevated.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/linux/desktop/process_queries_linux.h"

namespace qm {

ProcessId current_process_id() {
  return static_cast<ProcessId>(::getpid());
}

ProcessId LinuxProcesses::current_process_id() {
  return qm::current_process_id();
}

std::optional<std::string> LinuxProcesses::image_path(ProcessId process) {
  if (process == 0) return std::nullopt;
  std::error_code error;
  const auto path =
      std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

Elevation LinuxProcesses::elevation(ProcessId) {
  return Elevation::NotElevated;
}

}  // namespace qm
