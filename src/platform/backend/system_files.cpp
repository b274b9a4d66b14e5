// This system's files: its own reads, writes and appends, and its texts for errors, over the
// backend's file and error functions (each backend compiles this one file into its
// qm_platform_system).
#include "platform/backend/file_read.h"
#include "platform/backend/file_write.h"
#include "platform/backend/system_error.h"
#include "platform/files.h"

namespace qm {
namespace {

class SystemFiles final : public Files {
 public:
  Result<FileTail> read_tail(const std::filesystem::path& path,
                             std::uint64_t max_bytes) const override {
    return read_file_tail(path, max_bytes);
  }
  Status write_whole(const std::filesystem::path& path, std::string_view bytes) const override {
    return write_whole_file(path, bytes);
  }
  Status append(const std::filesystem::path& path, std::string_view bytes) const override {
    return append_to_file(path, bytes);
  }
  Result<std::filesystem::path> resolve_path(const std::filesystem::path& path) const override {
    return resolve_file_path(path);
  }
  Result<std::unique_ptr<CreatedFile>> create_fresh(
      const std::filesystem::path& path) const override {
    return create_fresh_file(path);
  }
  Status make_own_folder(const std::filesystem::path& path) const override {
    return qm::make_own_folder(path);
  }
  std::string describe_error(const std::error_code& error) const override {
    return describe_system_error(error);
  }
};

}  // namespace

const Files& system_files() {
  static const SystemFiles files;
  return files;
}

}  // namespace qm
