// Whole-file writes and appends through open(2) and write(2); a failure carries errno.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_write.h"
#include "platform/system_error.h"

namespace qm {
namespace {

// The descriptor of the file being written: closed when it goes, or by close() with its result.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  // 0, or the errno of a failed close. After EINTR the descriptor is closed all the same.
  int close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result != 0 && errno != EINTR ? errno : 0;
  }

 private:
  int fd_;
};

}  // namespace

namespace {

Status write_all(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(describe_system_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // A failed close can be the first report of a failed write (a full disk, a network folder).
  if (const int error = file.close(); error != 0) return fail(describe_system_error(error));
  return {};
}

Status write_to(const std::filesystem::path& path, int flags, std::string_view bytes) {
  OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (file.get() < 0) return fail(describe_system_error(errno));
  return write_all(file, bytes);
}

}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, O_TRUNC, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, O_APPEND, bytes);
}

}  // namespace qm
