#include "focus_typing/window_facts.h"

#include "common/text.h"
#include "common/utf8.h"

namespace qm {
namespace {

std::string decode_cut(std::u16string units, std::size_t limit) {
  if (units.size() > limit) units.resize(limit);
  return utf8::from_utf16(units);
}

}  // namespace

std::string window_class_name(WindowQueries& windows, WindowHandle window) {
  return decode_cut(windows.class_name(window), kClassNameUnits);
}

std::string window_title(WindowQueries& windows, WindowHandle window) {
  return decode_cut(windows.title(window), kTitleUnits);
}

WindowHandle focused_control_of(WindowQueries& windows, WindowHandle window) {
  if (window == 0) return 0;
  const WindowHandle focus = windows.thread_focus(window);
  if (focus == 0) return 0;
  if (focus == window || windows.is_child(window, focus)) return focus;
  return 0;
}

bool is_shell_window_class(std::string_view class_name) {
  return class_name == "Progman" || class_name == "WorkerW" || class_name == "Shell_TrayWnd" ||
         class_name == "Shell_SecondaryTrayWnd" || class_name == "NotifyIconOverflowWindow";
}

std::optional<std::string> process_image_path(WindowQueries& windows, ProcessQueries& processes,
                                              WindowHandle window) {
  const ProcessId process = window == 0 ? 0 : windows.window_process_id(window);
  if (process == 0) return std::nullopt;
  return processes.image_path(process);
}

bool is_claude_store_app(WindowQueries& windows, ProcessQueries& processes, WindowHandle window) {
  const auto path = process_image_path(windows, processes, window);
  if (!path) return false;
  // Of all characters, only ASCII capitals and U+212A (KELVIN SIGN, lower-cased to 'k') become
  // ASCII letters, and neither pattern holds a 'k', so lower-casing the ASCII capitals decides
  // both tests exactly as full lower-casing would.
  const std::string lower = ascii_lower(*path);
  constexpr std::string_view kFile = "claude.exe";
  return lower.find("windowsapps") != std::string::npos && lower.size() >= kFile.size() &&
         std::string_view(lower).substr(lower.size() - kFile.size()) == kFile;
}

std::string window_process_name(WindowQueries& windows, ProcessQueries& processes,
                                WindowHandle window) {
  const auto path = process_image_path(windows, processes, window);
  if (!path) return "unknown program";
  // Windows paths use backslashes only; a slash separates the folders of a Linux path.
  const auto slash = path->find_last_of("\\/");
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace qm
