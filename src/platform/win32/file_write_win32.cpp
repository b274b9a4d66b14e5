// Whole-file writes and appends through CreateFileW and WriteFile; a failure carries the Win32
// error code (GetLastError), not the C runtime's errno.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file_write.h"
#include "platform/system_error.h"

namespace qm {
namespace {

std::string last_error_text() {
  return describe_system_error(static_cast<int>(GetLastError()));
}

// The handle of the file being written: closed when it goes, or by close() with its result.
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
  bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != FALSE; }

 private:
  HANDLE handle_;
};

}  // namespace

namespace {

Status write_all(OpenFile& file, std::string_view bytes) {
  if (!file.valid()) return fail(last_error_text());
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      return fail(last_error_text());
    }
    bytes.remove_prefix(written);
  }
  if (!file.close()) return fail(last_error_text());
  return {};
}

}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  OpenFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return write_all(file, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write goes to the end of the file, whoever else writes to it.
  OpenFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return write_all(file, bytes);
}

}  // namespace qm
