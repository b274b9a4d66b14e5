// The one way this backend opens a file for its whole-file reads, writes and appends.
#pragma once

#include <windows.h>

#include <filesystem>

#include "platform/win32/unique_handle.h"

namespace qm::win32 {

enum class FileAccess {
  Read,     // an existing file, to read; others may read, write, rename or delete it meanwhile
  Replace,  // created when missing, emptied when present, to write; others may only read it
  Append,   // created when missing, every write at its end, whoever else writes to it; others may
            // read, write, rename or delete it meanwhile
  // Created here and now, to write: any existing file, link or other reparse point of that name
  // is refused; others may only read it.
  CreateNew,
};

// An open file's handle: closed when it goes, or by close() with its result.
class OpenFile {
 public:
  OpenFile(const std::filesystem::path& path, FileAccess access);

  // False when the file did not open; GetLastError says why.
  bool valid() const { return static_cast<bool>(handle_); }
  HANDLE get() const { return handle_.get(); }
  // False when CloseHandle failed; GetLastError says why.
  bool close() { return handle_.close(); }

 private:
  KernelHandle handle_;
};

}  // namespace qm::win32
