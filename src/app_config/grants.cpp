#include "app_config/grants.h"

#include <algorithm>
#include <array>

namespace qm {
namespace {

// Queries every window may make: none of them moves, resizes, shows, hides or closes a window.
constexpr std::array<std::string_view, 19> kDefaultSet = {
    "scaleFactor",    "innerSize",         "outerSize",     "innerPosition", "outerPosition",
    "cursorPosition", "isMinimized",       "isMaximized",   "isFocused",     "isVisible",
    "isDecorated",    "isResizable",       "isAlwaysOnTop", "title",         "currentMonitor",
    "primaryMonitor", "availableMonitors", "isFullscreen",  "theme"};

constexpr std::array<std::string_view, 19> kMainWindow = {"clipboardReadText",
                                                          "clipboardWriteText",
                                                          "shortcutRegister",
                                                          "shortcutUnregister",
                                                          "shortcutUnregisterAll",
                                                          "shortcutIsRegistered",
                                                          "close",
                                                          "minimize",
                                                          "show",
                                                          "setFocus",
                                                          "setPosition",
                                                          "setSize",
                                                          "setResizable",
                                                          "startDragging",
                                                          "unmaximize",
                                                          "setAlwaysOnTop",
                                                          "setDecorations",
                                                          "setShadow",
                                                          "setVisibleOnAllWorkspaces"};

constexpr std::array<std::string_view, 2> kUpdateWindow = {"close", "setSize"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view op) {
  return std::find(list.begin(), list.end(), op) != list.end();
}

}  // namespace

bool is_operation_granted(std::string_view window_label, std::string_view op) {
  if (listed(kDefaultSet, op)) return window_label == "main" || window_label == "update";
  if (window_label == "main") return listed(kMainWindow, op);
  if (window_label == "update") return listed(kUpdateWindow, op);
  return false;
}

}  // namespace qm
