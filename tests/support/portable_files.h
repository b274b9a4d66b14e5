// Files through the C and C++ libraries alone, for the tests of the portable code: real files in
// the tests' folders, failures described as "<the C library's text> (os error <errno>)", and a
// refusal that makes every read, write and append fail with a text of the test's choosing.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/system_error.h"

namespace qm::test {

class PortableFiles final : public Files {
 public:
  // Every read, write and append fails with `text` from now on.
  void refuse(std::string text) { refusal_ = std::move(text); }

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

  std::string describe_error(const std::error_code& error) const override {
    return with_os_error_code(error.message(), error.value());
  }

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, Close>;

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

  Status write(const std::filesystem::path& path, const char* mode, std::string_view bytes) const {
    if (refusal_) return fail(*refusal_);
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
};

}  // namespace qm::test
