// Reads through open(2) without waiting, fstat(2), lseek(2) and read(2); a failure carries errno.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/backend/file_read.h"
#include "platform/backend/open_file.h"
#include "platform/backend/system_error.h"

namespace qm {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

Error failure(int code) {
  return fail(describe_system_error(code));
}

Error last_error() {
  return failure(errno);
}

// Only a regular file is read: a FIFO or a terminal would wait for a writer, a device such as
// /dev/zero never ends, a folder holds no bytes.
Status require_regular_file(const struct stat& facts) {
  if (S_ISREG(facts.st_mode)) return {};
  return failure(S_ISDIR(facts.st_mode) ? EISDIR : EINVAL);
}

// Reads from the file's position to its end (read(2) answers 0), or until `limit` bytes have
// come, and appends to `into`.
Status read_to_end(const OpenFile& file, std::uint64_t limit, std::string& into) {
  for (std::uint64_t read = 0; read < limit;) {
    const std::size_t used = into.size();
    const std::size_t want =
        limit - read < kChunk ? static_cast<std::size_t>(limit - read) : kChunk;
    into.resize(used + want);
    const ssize_t got = ::read(file.get(), into.data() + used, want);
    if (got < 0) {
      into.resize(used);
      if (errno == EINTR) continue;
      return last_error();
    }
    into.resize(used + static_cast<std::size_t>(got));
    if (got == 0) return {};
    read += static_cast<std::uint64_t>(got);
  }
  return {};
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

Result<FileTail> read_file_tail(const std::filesystem::path& path, std::uint64_t max_bytes) {
  const OpenFile file(path, FileAccess::Read);
  if (!file.valid()) return last_error();
  struct stat facts {};
  if (::fstat(file.get(), &facts) != 0) return last_error();
  if (auto regular = require_regular_file(facts); !regular) return regular.error();
  FileTail tail;
  tail.length = static_cast<std::uint64_t>(facts.st_size);
  const std::uint64_t start = tail.length > max_bytes ? tail.length - max_bytes : 0;
  if (::lseek(file.get(), static_cast<off_t>(start), SEEK_SET) < 0) return last_error();
  try {
    // A sparse file may claim more than memory holds: that is a failure, not an end.
    tail.bytes.reserve(static_cast<std::size_t>(tail.length - start) + kChunk);
    const std::uint64_t limit = saturating_sum(tail.length - start, max_bytes);
    if (auto read = read_to_end(file, limit, tail.bytes); !read) return read.error();
  } catch (const std::bad_alloc&) {
    return failure(ENOMEM);
  } catch (const std::length_error&) {
    return failure(ENOMEM);
  }
  return tail;
}

Result<std::filesystem::path> resolve_file_path(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return failure(error.value());
  return resolved;
}

}  // namespace qm
