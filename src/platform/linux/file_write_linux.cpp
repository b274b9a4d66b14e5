// Whole-file writes and appends through open(2) and write(2); a failure carries errno.
#include <unistd.h>

#include <cerrno>

#include "platform/file_write.h"
#include "platform/linux/open_file.h"
#include "platform/system_error.h"

namespace qm {
namespace {

using posix::FileAccess;
using posix::OpenFile;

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

Status write_to(const std::filesystem::path& path, FileAccess access, std::string_view bytes) {
  OpenFile file(path, access);
  if (!file.valid()) return fail(describe_system_error(errno));
  return write_all(file, bytes);
}

}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, FileAccess::Replace, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, FileAccess::Append, bytes);
}

}  // namespace qm
