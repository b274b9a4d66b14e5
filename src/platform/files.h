// The file calls the portable code makes: whole-file and tail reads of files that other programs
// may be writing meanwhile (of regular files only, opened without waiting for them), whole-file
// writes and appends, and where a path leads. A failure is the system's description
// of the error ("<the system's text> (os error N)"), the same form `describe_error` gives to the
// errors that the C++ library reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace qm {

struct FileTail {
  std::uint64_t length = 0;  // the file's length when it was measured, after opening it
  std::string bytes;         // from max(0, length - max_bytes) to the end of the file
};

// A file that this program has just created, written piece by piece.
class CreatedFile {
 public:
  virtual ~CreatedFile() = default;
  virtual Status write(std::string_view bytes) = 0;
  // A failed close can be the first report of a failed write.
  virtual Status close() = 0;
};

class Files {
 public:
  virtual ~Files() = default;

  // Opens the file without waiting for it, checks that the open file is a regular file (links
  // followed), takes its length from the open file, and reads from max(0, length - max_bytes) to
  // the end of the file as it is then: bytes appended after the length was taken are read too, up
  // to max_bytes of them. Anything but a regular file (a folder, a FIFO, a device) is a failure.
  virtual Result<FileTail> read_tail(const std::filesystem::path& path,
                                     std::uint64_t max_bytes) const = 0;

  // Writes `bytes` as the file's whole content, creating the file or replacing what it held.
  virtual Status write_whole(const std::filesystem::path& path, std::string_view bytes) const = 0;

  // Appends `bytes` at the end of the file, creating it when missing.
  virtual Status append(const std::filesystem::path& path, std::string_view bytes) const = 0;

  // Where the path leads: absolute, with every link followed and no "." or ".." component, as the
  // system names what it opens. A path that leads nowhere is a failure.
  virtual Result<std::filesystem::path> resolve_path(const std::filesystem::path& path) const = 0;

  // The system's description of an error that the C++ library reported (a file-system call, a
  // thread that could not start).
  virtual std::string describe_error(const std::error_code& error) const = 0;

  // Creates the file as a new one that is never reached through a link (or another reparse
  // point): a regular file of that name is removed first; anything else of that name stays and
  // the creation fails.
  virtual Result<std::unique_ptr<CreatedFile>> create_fresh(
      const std::filesystem::path& path) const = 0;

  // A folder of this user alone: created when missing (for this user only), while an existing
  // one is taken only when it is a folder, not a link (or another reparse point), and on Linux
  // this user's (then made this user's alone, 0700, when others could enter it). The parent must
  // exist.
  virtual Status make_own_folder(const std::filesystem::path& path) const = 0;

  // Writes `bytes` as the content of a file made by create_fresh.
  Status write_fresh(const std::filesystem::path& path, std::string_view bytes) const {
    auto file = create_fresh(path);
    if (!file) return file.error();
    if (auto written = file.value()->write(bytes); !written) return written;
    return file.value()->close();
  }

  // The whole file's bytes (of a regular file only, as read_tail).
  Result<std::string> read_whole(const std::filesystem::path& path) const {
    auto tail = read_tail(path, UINT64_MAX);
    if (!tail) return tail.error();
    return std::move(tail).value().bytes;
  }
};

// This system's files (one per system, in its backend).
const Files& system_files();

}  // namespace qm
