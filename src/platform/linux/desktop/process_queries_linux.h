// Process facts on Linux.
#pragma once

#include "platform/process_queries.h"

namespace qm {

// Keeps no state: image_path reads /proc on each call and answers nullopt once the process is
// gone.
class LinuxProcesses final : public ProcessQueries {
 public:
  ProcessId current_process_id() override;
  std::optional<std::string> image_path(ProcessId process) override;
  Elevation elevation(ProcessId process) override;
};

}  // namespace qm
