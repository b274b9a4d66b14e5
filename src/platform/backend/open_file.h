// The one way each backend opens a file for its whole-file reads, writes and appends (each backend
// implements it in its open_file.cpp). Backends only.
#pragma once

#include <filesystem>

#ifdef _WIN32
#include "platform/win32/system/unique_handle.h"
#endif

namespace qm {

enum class FileAccess {
  // An existing file, to read. On Linux opened without waiting (a FIFO without a writer, a device)
  // and never as the controlling terminal, so the reader can refuse what is no regular file before
  // it reads; on Windows others may read, write, rename or delete it meanwhile.
  Read,
  // Created when missing, emptied when present, to write; on Windows others may only read it.
  Replace,
  // Created when missing, every write at its end, whoever else writes to it; on Windows others may
  // read, write, rename or delete it meanwhile.
  Append,
  // Created here and now, to write: an existing file, link (or on Windows other reparse point) of
  // that name is refused; on Windows others may only read it.
  CreateNew,
};

// An open file: closed when it goes, or by close() with its result.
class OpenFile {
 public:
#ifdef _WIN32
  using Native = HANDLE;
#else
  using Native = int;  // a file descriptor
#endif

  OpenFile(const std::filesystem::path& path, FileAccess access);
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  // False when the file did not open; errno (Linux) or GetLastError (Windows) says why.
  bool valid() const;
  Native get() const;
  // 0, or the system's code for a failed close (errno, GetLastError). On Linux the descriptor is
  // closed all the same after EINTR, which counts as 0.
  int close();

 private:
#ifdef _WIN32
  win32::KernelHandle file_;
#else
  int file_;
#endif
};

}  // namespace qm
