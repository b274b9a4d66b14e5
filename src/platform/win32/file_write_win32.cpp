// Whole-file writes and appends through CreateFileW and WriteFile; a failure carries the Win32
// error code (GetLastError), not the C runtime's errno.
#include <windows.h>

#include <algorithm>

#include "platform/file_write.h"
#include "platform/system_error.h"
#include "platform/win32/open_file.h"

namespace qm {
namespace {

std::string last_error_text() {
  return describe_system_error(static_cast<int>(GetLastError()));
}

using win32::FileAccess;
using win32::OpenFile;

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
  OpenFile file(path, FileAccess::Replace);
  return write_all(file, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  OpenFile file(path, FileAccess::Append);
  return write_all(file, bytes);
}

}  // namespace qm
