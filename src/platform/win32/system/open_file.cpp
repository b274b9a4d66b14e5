/*
 * Opens a file with CreateFileW in the mode asked for and holds its handle until close() or the
 * destructor. The constructor itself reports no failure, so valid() comes first, and GetLastError
 * must be read before another call changes it.
 */
#include "platform/backend/open_file.h"

#include <utility>

namespace qm {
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
    // Empties an existing file or makes a new one; others may read it meanwhile, but not write or
    // delete it.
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
  file_.reset(CreateFileW(path.c_str(), mode.access, mode.share, nullptr, mode.disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

OpenFile::~OpenFile() = default;

bool OpenFile::valid() const {
  return static_cast<bool>(file_);
}

OpenFile::Native OpenFile::get() const {
  return file_.get();
}

// Gives 0 when nothing was held as well.
int OpenFile::close() {
  return file_.close() ? 0 : static_cast<int>(GetLastError());
}

}  // namespace qm
