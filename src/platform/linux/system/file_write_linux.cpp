// Whole-file writes and appends through open(2) and write(2); a failure carries errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/backend/file_write.h"
#include "platform/backend/open_file.h"
#include "platform/backend/system_error.h"
#include "platform/linux/process/file_descriptor.h"

namespace qm {
namespace {

// Every byte, however many calls it takes.
Status write_bytes(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(describe_system_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status write_all(OpenFile& file, std::string_view bytes) {
  if (auto written = write_bytes(file.get(), bytes); !written) return written;
  // A failed close can be the first report of a failed write (a full disk, a network folder).
  if (const int error = file.close(); error != 0) return fail(describe_system_error(error));
  return {};
}

Status write_to(const std::filesystem::path& path, FileAccess access, std::string_view bytes) {
  OpenFile file(path, access);
  if (!file.valid()) return fail(describe_system_error(errno));
  return write_all(file, bytes);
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
  struct stat found {};
  if (::lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(describe_system_error(errno));
  }
  auto file = std::make_unique<FreshFile>(path);
  if (!file->valid()) return fail(describe_system_error(errno));
  return std::unique_ptr<CreatedFile>(std::move(file));
}

Status make_own_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(describe_system_error(errno));
  }
  // Looked at and tightened through the folder opened without following a link, so that nothing
  // can be put in its place meanwhile.
  const posix::FileDescriptor folder(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) return fail(std::string(kNotOwnFolderText));
    return fail(describe_system_error(errno));
  }
  struct stat found {};
  if (::fstat(folder.get(), &found) != 0) return fail(describe_system_error(errno));
  if (found.st_uid != ::geteuid()) return fail(std::string(kNotOwnFolderText));
  // A folder of ours that others could enter or change (an earlier version made it with the
  // usual mode) becomes ours alone.
  if ((found.st_mode & 0077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
    return fail(describe_system_error(errno));
  }
  return {};
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, FileAccess::Replace, bytes);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, FileAccess::Append, bytes);
}

}  // namespace qm
