// Reading files that other programs may be writing, renaming or deleting meanwhile: on Windows
// they are opened with read, write and delete sharing, so the reader never blocks their writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/files.h"

namespace qm {

// Opens the file, takes its length from the open file, and reads from max(0, length - max_bytes)
// to the end of the file as it is then: bytes appended after the length was taken are read too.
// A failure (also a folder) is the system's description of the error.
Result<FileTail> read_file_tail(const std::filesystem::path& path, std::uint64_t max_bytes);

// The whole file's bytes. A failure (also a folder) is the system's description of the error.
inline Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto tail = read_file_tail(path, UINT64_MAX);
  if (!tail) return tail.error();
  return std::move(tail).value().bytes;
}

}  // namespace qm
