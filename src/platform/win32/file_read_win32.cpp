// Reads through CreateFileW with read, write and delete sharing, GetFileSizeEx, SetFilePointerEx
// and ReadFile; a failure carries the Win32 error code.
#include <windows.h>

#include <utility>

#include "platform/file_read.h"
#include "platform/system_error.h"

namespace qm {
namespace {

class OpenFile {
 public:
  explicit OpenFile(HANDLE handle) : handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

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
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
  const OpenFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
