// Whole-file writes and appends through CreateFileW and WriteFile; a failure carries the Win32
// error code (GetLastError), not the C runtime's errno.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/backend/file_write.h"
#include "platform/backend/open_file.h"
#include "platform/backend/system_error.h"

namespace qm {
namespace {

std::string last_error_text() {
  return describe_system_error(static_cast<int>(GetLastError()));
}

// Every byte, in calls of at most 1 GiB.
Status write_bytes(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return fail(last_error_text());
    bytes.remove_prefix(written);
  }
  return {};
}

Status write_all(OpenFile& file, std::string_view bytes) {
  if (!file.valid()) return fail(last_error_text());
  if (auto written = write_bytes(file.get(), bytes); !written) return written;
  if (const int error = file.close(); error != 0) return fail(describe_system_error(error));
  return {};
}

class FreshFile final : public CreatedFile {
 public:
  explicit FreshFile(const std::filesystem::path& path) : file_(path, FileAccess::CreateNew) {}
  bool valid() const { return file_.valid(); }

  Status write(std::string_view bytes) override { return write_bytes(file_.get(), bytes); }
  Status close() override {
    if (const int error = file_.close(); error != 0) return fail(describe_system_error(error));
    return {};
  }

 private:
  OpenFile file_;
};

}  // namespace

Result<std::unique_ptr<CreatedFile>> create_fresh_file(const std::filesystem::path& path) {
  // Only a plain file goes: a folder, a link or another reparse point of that name stays, and
  // CREATE_NEW then refuses the name.
  const DWORD found = GetFileAttributesW(path.c_str());
  if (found != INVALID_FILE_ATTRIBUTES &&
      (found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return fail(last_error_text());
    }
  }
  auto file = std::make_unique<FreshFile>(path);
  if (!file->valid()) return fail(last_error_text());
  return std::unique_ptr<CreatedFile>(std::move(file));
}

Status make_own_folder(const std::filesystem::path& path) {
  // The user's temporary folder is the user's alone; a new folder inherits its access rules. Its
  // owner is not compared: a folder made while the program ran elevated belongs to the
  // Administrators group, and is still the user's own.
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail(last_error_text());
  }
  const DWORD found = GetFileAttributesW(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return fail(last_error_text());
  if ((found & FILE_ATTRIBUTE_DIRECTORY) == 0 || (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return fail(std::string(kNotOwnFolderText));
  }
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  OpenFile file(path, FileAccess::Replace);
  return write_all(file, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  OpenFile file(path, FileAccess::Append);
  return write_all(file, bytes);
}

}  // namespace qm
