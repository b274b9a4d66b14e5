#include "common/line_reader.h"

#include <cstring>

namespace qm {
namespace {

std::string without_line_end(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

Result<std::optional<std::string>> LineReader::next() {
  std::string line;
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      if (newline != nullptr) {
        line.append(start, newline);
        begin_ += static_cast<std::size_t>(newline - start) + 1;
        return std::optional<std::string>(without_line_end(std::move(line)));
      }
      line.append(start, end_ - begin_);
      begin_ = end_ = 0;
    }
    if (ended_) break;
    auto got = source_.read(std::span<char>(buffer_));
    if (!got) return got.error();
    if (*got == 0) {
      ended_ = true;
      break;
    }
    begin_ = 0;
    end_ = *got;
  }
  if (line.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(line));
}

}  // namespace qm
