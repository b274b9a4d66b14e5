#include "platform/win32/open_file.h"

#include <utility>

namespace qm::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenMode {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

OpenMode open_mode(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
      return {GENERIC_READ, kShareAll, OPEN_EXISTING};
    case FileAccess::Replace:
      return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS};
    case FileAccess::Append:
      // FILE_APPEND_DATA alone: every write goes to the end of the file.
      return {FILE_APPEND_DATA, kShareAll, OPEN_ALWAYS};
    case FileAccess::CreateNew:
      return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW};
  }
  return {GENERIC_READ, kShareAll, OPEN_EXISTING};
}

}  // namespace

OpenFile::OpenFile(const std::filesystem::path& path, FileAccess access) {
  const OpenMode mode = open_mode(access);
  handle_.reset(CreateFileW(path.c_str(), mode.access, mode.share, nullptr, mode.disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace qm::win32
