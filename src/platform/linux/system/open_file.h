// The one way this backend opens a file for its whole-file reads, writes and appends.
#pragma once

#include <filesystem>
#include <utility>

namespace qm::posix {

enum class FileAccess {
  Read,     // an existing file, to read; opened without waiting (a FIFO without a writer, a
            // device) and never as the controlling terminal, so the reader can refuse what is no
            // regular file before it reads
  Replace,  // created when missing, emptied when present, to write
  Append,   // created when missing, every write at its end
  // Created here and now, to write: an existing file or a link of that name is refused.
  CreateNew,
};

// An open file's descriptor: closed when it goes, or by close() with its result.
class OpenFile {
 public:
  OpenFile(const std::filesystem::path& path, FileAccess access);
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  // False when the file did not open; errno says why.
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // 0, or the errno of a failed close. After EINTR the descriptor is closed all the same.
  int close();

 private:
  int fd_;
};

}  // namespace qm::posix
