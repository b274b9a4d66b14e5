#include "project_documents/project_path.h"

#include <array>

namespace qm::project_documents {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool names_a_device(std::string_view component) {
  if (component.find('\0') != std::string_view::npos) return true;
  std::string_view base = component.substr(0, component.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ignoring_ascii_case(base, name)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    const std::string_view prefix = base.substr(0, 3);
    return equals_ignoring_ascii_case(prefix, "COM") || equals_ignoring_ascii_case(prefix, "LPT");
  }
  return false;
}

bool is_safe_project_path(std::string_view path) {
  if (path.empty() || is_separator(path.front())) return false;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (component == ".") {
      if (first) return false;
      continue;
    }
    first = false;
    if (component == ".." || names_a_device(component)) return false;
  }
  return true;
}

}  // namespace qm::project_documents
