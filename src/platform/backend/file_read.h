// Reading files that other programs write, and may rename or delete meanwhile: on Windows they are
// opened with read, write and delete sharing, so the reader never blocks their writer. Only a
// regular file is read: the file is opened without waiting for it and checked on the open file,
// so a FIFO, a device or a folder put where a file was, even between a check and the open, is a
// failure and never a read that waits or never ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/files.h"

namespace qm {

// Opens the file, checks that the open file is a regular file (links followed), takes its length
// from the open file, and reads from max(0, length - max_bytes) to the end of the file as it is
// then: bytes appended after the length was taken are read too, up to max_bytes of them. A failure
// (also anything but a regular file) is the system's description of the error.
Result<FileTail> read_file_tail(const std::filesystem::path& path, std::uint64_t max_bytes);

// The whole file's bytes. A failure (also anything but a regular file) is the system's
// description of the error.
inline Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto tail = read_file_tail(path, UINT64_MAX);
  if (!tail) return tail.error();
  return std::move(tail).value().bytes;
}

// Where the path leads: absolute, with every link followed and no "." or ".." component, as the
// system names the file or folder it opens. A failure (also a path that leads nowhere) is the
// system's description of the error.
Result<std::filesystem::path> resolve_file_path(const std::filesystem::path& path);

}  // namespace qm
