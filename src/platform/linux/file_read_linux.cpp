// Reads through open(2), fstat(2), lseek(2) and read(2); a failure carries errno.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_read.h"
#include "platform/linux/open_file.h"
#include "platform/system_error.h"

namespace qm {
namespace {

using posix::FileAccess;
using posix::OpenFile;

constexpr std::size_t kChunk = 64 * 1024;

Error last_error() {
  return fail(describe_system_error(errno));
}

// Reads from the file's position to its end (read(2) answers 0) and appends to `into`. A folder
// fails here with EISDIR.
Status read_to_end(const OpenFile& file, std::string& into) {
  for (;;) {
    const std::size_t used = into.size();
    into.resize(used + kChunk);
    const ssize_t got = ::read(file.get(), into.data() + used, kChunk);
    if (got < 0) {
      into.resize(used);
      if (errno == EINTR) continue;
      return last_error();
    }
    into.resize(used + static_cast<std::size_t>(got));
    if (got == 0) return {};
  }
}

}  // namespace

Result<FileTail> read_file_tail(const std::filesystem::path& path, std::uint64_t max_bytes) {
  const OpenFile file(path, FileAccess::Read);
  if (!file.valid()) return last_error();
  struct stat facts {};
  if (::fstat(file.get(), &facts) != 0) return last_error();
  FileTail tail;
  tail.length = static_cast<std::uint64_t>(facts.st_size);
  const std::uint64_t start = tail.length > max_bytes ? tail.length - max_bytes : 0;
  if (::lseek(file.get(), static_cast<off_t>(start), SEEK_SET) < 0) return last_error();
  tail.bytes.reserve(static_cast<std::size_t>(tail.length - start) + kChunk);
  if (auto read = read_to_end(file, tail.bytes); !read) return read.error();
  return tail;
}

}  // namespace qm
