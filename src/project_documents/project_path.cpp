/*
 * Judges a relative path by its text alone, without asking the file system. is_safe_project_path
 * cuts the path at either separator and hands each component it does not skip to names_a_device;
 * the first refusal ends the walk.
 */
#include "project_documents/project_path.h"

#include "common/windows_device_names.h"

namespace qm::project_documents {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool names_a_device(std::string_view component) {
  if (component.find('\0') != std::string_view::npos) return true;
  // Without "." or ":" the search gives npos and substr keeps the whole component. "NUL .txt" is
  // cut to "NUL ", then trimmed to "NUL".
  std::string_view base = component.substr(0, component.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return is_windows_device_name(base);
}

bool is_safe_project_path(std::string_view path) {
  if (path.empty() || is_separator(path.front())) return false;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    // For "a/" this gives 2, the path's size, so one last empty component is seen and skipped.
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
