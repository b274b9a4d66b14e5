// Reads through CreateFileW with read, write and delete sharing (open_file.h), GetFileSizeEx,
// SetFilePointerEx and ReadFile; a failure carries the Win32 error code.
#include <windows.h>

#include "platform/file_read.h"
#include "platform/system_error.h"
#include "platform/win32/open_file.h"

namespace qm {
namespace {

using win32::FileAccess;
using win32::OpenFile;

constexpr DWORD kChunk = 64 * 1024;

Error last_error() {
  return fail(describe_system_error(static_cast<int>(GetLastError())));
}

// Reads from the file's position until ReadFile answers no bytes, appending to `into`.
Status read_to_end(const OpenFile& file, std::string& into) {
  for (;;) {
    const std::size_t used = into.size();
    into.resize(used + kChunk);
    DWORD got = 0;
    if (!ReadFile(file.get(), into.data() + used, kChunk, &got, nullptr)) {
      into.resize(used);
      return last_error();
    }
    into.resize(used + got);
    if (got == 0) return {};
  }
}

}  // namespace

Result<FileTail> read_file_tail(const std::filesystem::path& path, std::uint64_t max_bytes) {
  const OpenFile file(path, FileAccess::Read);
  if (!file.valid()) return last_error();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return last_error();
  FileTail tail;
  tail.length = static_cast<std::uint64_t>(size.QuadPart);
  const std::uint64_t start = tail.length > max_bytes ? tail.length - max_bytes : 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONGLONG>(start);
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) return last_error();
  tail.bytes.reserve(static_cast<std::size_t>(tail.length - start) + kChunk);
  if (auto read = read_to_end(file, tail.bytes); !read) return read.error();
  return tail;
}

}  // namespace qm
