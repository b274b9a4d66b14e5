// Reads through CreateFileW with read, write and delete sharing (open_file.h), GetFileType and
// GetFileInformationByHandle, GetFileSizeEx, SetFilePointerEx and ReadFile; a failure carries the
// Win32 error code.
#include <windows.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/backend/file_read.h"
#include "platform/backend/open_file.h"
#include "platform/backend/system_error.h"
#include "platform/win32/system/unique_handle.h"

namespace qm {
namespace {

constexpr DWORD kChunk = 64 * 1024;

Error failure(DWORD code) {
  return fail(describe_system_error(static_cast<int>(code)));
}

Error last_error() {
  return failure(GetLastError());
}

// Only a file on a disk is read: a pipe or a console waits for a writer, a device such as NUL or
// COM1 is no file. A folder does not open for reading at all, but a handle that says it is one is
// refused as well.
Status require_regular_file(const OpenFile& file) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(file.get());
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return last_error();
  if (type != FILE_TYPE_DISK) return failure(ERROR_BAD_FILE_TYPE);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(file.get(), &facts)) return last_error();
  if ((facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return failure(ERROR_BAD_FILE_TYPE);
  }
  return {};
}

// Reads from the file's position until ReadFile answers no bytes, or until `limit` bytes have
// come, appending to `into`.
Status read_to_end(const OpenFile& file, std::uint64_t limit, std::string& into) {
  for (std::uint64_t read = 0; read < limit;) {
    const std::size_t used = into.size();
    const DWORD want = limit - read < kChunk ? static_cast<DWORD>(limit - read) : kChunk;
    into.resize(used + want);
    DWORD got = 0;
    if (!ReadFile(file.get(), into.data() + used, want, &got, nullptr)) {
      into.resize(used);
      return last_error();
    }
    into.resize(used + got);
    if (got == 0) return {};
    read += got;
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
  if (auto regular = require_regular_file(file); !regular) return regular.error();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return last_error();
  FileTail tail;
  tail.length = static_cast<std::uint64_t>(size.QuadPart);
  const std::uint64_t start = tail.length > max_bytes ? tail.length - max_bytes : 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONGLONG>(start);
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) return last_error();
  try {
    // A sparse file may claim more than memory holds: that is a failure, not an end.
    tail.bytes.reserve(static_cast<std::size_t>(tail.length - start) + kChunk);
    const std::uint64_t limit = saturating_sum(tail.length - start, max_bytes);
    if (auto read = read_to_end(file, limit, tail.bytes); !read) return read.error();
  } catch (const std::bad_alloc&) {
    return failure(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::length_error&) {
    return failure(ERROR_NOT_ENOUGH_MEMORY);
  }
  return tail;
}

Result<std::filesystem::path> resolve_file_path(const std::filesystem::path& path) {
  // Any file or folder opens this way: no access asked for, the backup semantics for a folder.
  const win32::KernelHandle handle(
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return last_error();
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return last_error();
    if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length));
    name.resize(length);  // the size needed, with the terminating null
  }
}

}  // namespace qm
