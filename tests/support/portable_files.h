// Files through the C and C++ libraries alone, for the tests of the portable code: real files in
// the tests' folders, failures described as "<the C library's text> (os error <errno>)", and a
// refusal that makes every read, write and append fail with a text of the test's choosing (or
// only the writes of files of one name).
#pragma once

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/backend/system_error.h"
#include "platform/files.h"

namespace qm::test {

class PortableFiles final : public Files {
 public:
  // Every read, write and append fails with `text` from now on.
  void refuse(std::string text) { refusal_ = std::move(text); }
  // Every write of a file named `name` (in any folder) fails with `text` from now on.
  void refuse_writing(std::string name, std::string text) {
    refused_name_ = {std::move(name), std::move(text)};
  }

  Result<FileTail> read_tail(const std::filesystem::path& path,
                             std::uint64_t max_bytes) const override {
    if (refusal_) return fail(*refusal_);
    const auto file = open(path, "rb");
    if (!file) return errno_failure();
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return errno_failure();
    const long end = std::ftell(file.get());
    if (end < 0) return errno_failure();
    FileTail tail{.length = static_cast<std::uint64_t>(end)};
    const std::uint64_t start = tail.length > max_bytes ? tail.length - max_bytes : 0;
    if (std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0) return errno_failure();
    char buffer[64 * 1024];
    errno = 0;
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
      tail.bytes.append(buffer, got);
    }
    if (std::ferror(file.get())) return errno_failure();
    return tail;
  }

  Status write_whole(const std::filesystem::path& path, std::string_view bytes) const override {
    return write(path, "wb", bytes);
  }

  Status append(const std::filesystem::path& path, std::string_view bytes) const override {
    return write(path, "ab", bytes);
  }

  // std::filesystem::canonical (which follows no link on Windows).
  Result<std::filesystem::path> resolve_path(const std::filesystem::path& path) const override {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error) return fail(describe_error(error));
    return resolved;
  }

  // A regular file of that name goes first; anything else of that name, a link included, is
  // refused (the check and the creation are two steps here, not one as in the backends).
  Result<std::unique_ptr<CreatedFile>> create_fresh(
      const std::filesystem::path& path) const override {
    if (auto refused = write_refusal(path)) return fail(*refused);
    std::error_code ignored;
    if (std::filesystem::symlink_status(path, ignored).type() ==
        std::filesystem::file_type::regular) {
      std::filesystem::remove(path, ignored);
    }
    if (std::filesystem::symlink_status(path, ignored).type() !=
        std::filesystem::file_type::not_found) {
      return fail(describe_error(std::make_error_code(std::errc::file_exists)));
    }
    auto file = open(path, "wb");
    if (!file) return errno_failure();
    return std::unique_ptr<CreatedFile>(std::make_unique<FreshFile>(std::move(file), *this));
  }

  // A folder that is not a link; owners are not looked at.
  Status make_own_folder(const std::filesystem::path& path) const override {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    if (error) return fail(describe_error(error));
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::directory) {
      return fail("The folder is not this user's own.");
    }
    return {};
  }

  std::string describe_error(const std::error_code& error) const override {
    return with_os_error_code(error.message(), error.value());
  }

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, Close>;

  class FreshFile final : public CreatedFile {
   public:
    FreshFile(File file, const PortableFiles& files) : file_(std::move(file)), files_(files) {}
    Status write(std::string_view bytes) override {
      errno = 0;
      if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
          std::fflush(file_.get()) != 0) {
        return files_.errno_failure();
      }
      return {};
    }
    Status close() override {
      if (file_ && std::fclose(file_.release()) != 0) return files_.errno_failure();
      return {};
    }

   private:
    File file_;
    const PortableFiles& files_;
  };

  static File open(const std::filesystem::path& path, const char* mode) {
    errno = 0;
#if defined(_WIN32)
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return File(_wfopen(path.c_str(), wide_mode.c_str()));
#else
    return File(std::fopen(path.c_str(), mode));
#endif
  }

  Error errno_failure() const {
    const int code = errno != 0 ? errno : EIO;
    return fail(describe_error(std::error_code(code, std::generic_category())));
  }

  std::optional<std::string> write_refusal(const std::filesystem::path& path) const {
    if (refusal_) return refusal_;
    if (refused_name_ && path.filename() == refused_name_->first) return refused_name_->second;
    return std::nullopt;
  }

  Status write(const std::filesystem::path& path, const char* mode, std::string_view bytes) const {
    if (auto refused = write_refusal(path)) return fail(*refused);
    auto file = open(path, mode);
    if (!file) return errno_failure();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0) {
      return errno_failure();
    }
    if (std::fclose(file.release()) != 0) return errno_failure();
    return {};
  }

  std::optional<std::string> refusal_;
  std::optional<std::pair<std::string, std::string>> refused_name_;
};

}  // namespace qm::test
