// Writing a whole file, or appending to one, through the system's own calls, so that a failure
// carries the system's error code and text.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace qm {

// Writes `bytes` as the file's whole content, creating the file or replacing what it held. A
// failure is the system's description of the error (describe_system_error).
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` at the end of the file, creating it when missing. Other programs may read,
// write, rename or delete the file meanwhile (on Windows it is opened with read, write and delete
// sharing). A failure is the system's description of the error.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qm
