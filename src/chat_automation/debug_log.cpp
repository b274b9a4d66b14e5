/*
 * Appends single lines to the log file and renders values for them. The path is worked out again
 * on each write, so no file handle or cached location is kept between calls. optional_debug_form
 * builds on the escaping in debug_form, while list_form inserts its words as they are.
 */
#include "chat_automation/debug_log.h"

#include <cstdio>

#include "common/utf8.h"

namespace qm::chat {

std::optional<std::filesystem::path> DebugLog::path() const {
  auto folder = temp_dir(env_);
  if (!folder) return std::nullopt;
  return *folder / utf8::to_path(kDebugLogName);
}

void DebugLog::write(std::string_view line) const {
  const auto file = path();
  if (!file) return;  // no temporary folder: the line is dropped
  std::string text(line);
  text += '\n';
  (void)files_.append(*file, text);  // a failed log write is dropped
}

std::string debug_form(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string optional_debug_form(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_form(*text) + ")" : "None";
}

std::string list_form(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + words[i] + "\"";
  }
  return out + "]";
}

}  // namespace qm::chat
