/*
 * Turns a FileAccess into open(2) flags and owns the resulting descriptor until close() or the
 * destructor releases it.
 */
#include "platform/backend/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qm {
namespace {

int open_flags(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      // O_NONBLOCK changes nothing for a regular file's reads.
      return O_RDONLY | O_NONBLOCK | O_NOCTTY;
    case FileAccess::Replace:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case FileAccess::Append:
      return O_WRONLY | O_CREAT | O_APPEND;
    case FileAccess::CreateNew:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

}  // namespace

// The umask narrows 0666 for a new file, and O_CLOEXEC keeps the descriptor out of programs
// started by exec.
OpenFile::OpenFile(const std::filesystem::path& path, FileAccess access)
    : file_(::open(path.c_str(), open_flags(access) | O_CLOEXEC, 0666)) {}

OpenFile::~OpenFile() {
  if (file_ >= 0) ::close(file_);
}

bool OpenFile::valid() const {
  return file_ >= 0;
}

OpenFile::Native OpenFile::get() const {
  return file_;
}

int OpenFile::close() {
  // Storing -1 first keeps the destructor from closing a number the kernel may have handed out
  // again.
  const int result = ::close(std::exchange(file_, -1));
  return result != 0 && errno != EINTR ? errno : 0;
}

}  // namespace qm
