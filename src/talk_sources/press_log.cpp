#include "talk_sources/press_log.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <variant>
#include <vector>

#include "common/utf8.h"

namespace qm {
namespace {

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

enum class OldLog { Missing, Unreadable };

// The old contents; Missing for no file, Unreadable when the file exists but cannot be read.
std::variant<std::string, OldLog> read_old_log(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return error ? std::variant<std::string, OldLog>(OldLog::Unreadable) : OldLog::Missing;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return OldLog::Unreadable;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return OldLog::Unreadable;
  return contents.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_newline = end != std::string::npos;
    if (!has_newline) end = text.size();
    std::string line = text.substr(start, end - start);
    if (has_newline && !line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = has_newline ? end + 1 : end;
  }
  return lines;
}

}  // namespace

std::string press_log_text(std::string_view text) {
  std::u32string scalars = utf8::decode_lossy(text);
  for (char32_t& c : scalars) {
    if (is_control(c)) c = U' ';
  }
  if (scalars.size() > PressLog::kMaxTextScalars) scalars.resize(PressLog::kMaxTextScalars);
  return utf8::encode(scalars);
}

void PressLog::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  const auto folder = quillomead_data_dir(env_);
  if (!folder) return;
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return;
  const auto path = *folder / "press-log.txt";

  std::vector<std::string> lines;
  auto old = read_old_log(path);
  if (auto* unreadable = std::get_if<OldLog>(&old);
      unreadable && *unreadable == OldLog::Unreadable) {
    // A log that exists but cannot be read now (locked, no access) is kept as it is: this line is
    // lost rather than the whole log.
    return;
  }
  if (auto* contents = std::get_if<std::string>(&old)) {
    // A stray byte that is not UTF-8 costs one U+FFFD, not the whole trail.
    lines = split_lines(utf8::encode(utf8::decode_lossy(*contents)));
  }

  lines.push_back(std::to_string(unix_millis(clock_.wall_now())) + " " + press_log_text(text));
  if (lines.size() > kMaxLines) lines.erase(lines.begin(), lines.end() - kMaxLines);

  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(joined.data(), static_cast<std::streamsize>(joined.size()));
}

}  // namespace qm
