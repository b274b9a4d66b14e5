#include "platform/linux/system/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qm::posix {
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

OpenFile::OpenFile(const std::filesystem::path& path, FileAccess access)
    : fd_(::open(path.c_str(), open_flags(access) | O_CLOEXEC, 0666)) {}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenFile::close() {
  const int result = ::close(std::exchange(fd_, -1));
  return result != 0 && errno != EINTR ? errno : 0;
}

}  // namespace qm::posix
