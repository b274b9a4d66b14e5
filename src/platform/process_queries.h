// Facts about running processes.
#pragma once

#include <optional>
#include <string>

#include "platform/desktop.h"

namespace qm {

enum class Elevation { NotElevated, Elevated, Undetermined };

class ProcessQueries {
 public:
  virtual ~ProcessQueries() = default;
  virtual ProcessId current_process_id() = 0;
  // The full path of the process's executable (UTF-8); nullopt when it cannot be read.
  virtual std::optional<std::string> image_path(ProcessId process) = 0;
  // Whether the process runs with raised rights (as administrator).
  virtual Elevation elevation(ProcessId process) = 0;
};

// This process's id.
ProcessId current_process_id();

}  // namespace qm
