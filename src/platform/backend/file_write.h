// Writing a whole file, or appending to one, through the system's own calls, so that a failure
// carries the system's error code and text.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "platform/files.h"

namespace qm {

// Writes `bytes` as the file's whole content, creating the file or replacing what it held. A
// failure is the system's description of the error (describe_system_error).
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` at the end of the file, creating it when missing. Other programs may read,
// write, rename or delete the file meanwhile (on Windows it is opened with read, write and delete
// sharing). A failure is the system's description of the error.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Creates the file as a new one that is never reached through a link or another reparse point
// (on Linux O_CREAT | O_EXCL | O_NOFOLLOW, on Windows CREATE_NEW): a regular file of that name
// is removed first; anything else of that name stays and the creation fails. A failure is the
// system's description of the error.
Result<std::unique_ptr<CreatedFile>> create_fresh_file(const std::filesystem::path& path);

// A folder of this user alone (Files::make_own_folder). A failure is the system's description
// of the error, or kNotOwnFolderText when the folder is there but not this user's own.
Status make_own_folder(const std::filesystem::path& path);

inline constexpr std::string_view kNotOwnFolderText =
    "A folder the program would write in belongs to another user or is a link, so nothing was "
    "written there.";

}  // namespace qm
