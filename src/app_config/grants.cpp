/*
 * Decides which shell operations a window may request. Three fixed lists feed both the set of
 * known names and the grants per window label, and check consults the known names first, then the
 * label, then the granted sets. The two text functions word the answers for a refused and an
 * unknown operation.
 */
#include "app_config/grants.h"

#include <algorithm>

namespace qm {
namespace {

// Queries that neither move, resize, show, hide, minimize nor close a window.
const std::vector<std::string_view> kDefaultSet = {
    "scaleFactor",    "innerSize",         "outerSize",     "innerPosition", "outerPosition",
    "cursorPosition", "isMinimized",       "isMaximized",   "isFocused",     "isVisible",
    "isDecorated",    "isResizable",       "isAlwaysOnTop", "title",         "currentMonitor",
    "primaryMonitor", "availableMonitors",
};

const std::vector<std::string_view> kMainWindowOps = {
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
    "setVisibleOnAllWorkspaces",
    "setShape",
    "clipboardReadText",
    "clipboardWriteText",
    "shortcutRegister",
    "shortcutUnregister",
    "shortcutUnregisterAll",
    "shortcutIsRegistered",
};

// Keep these names within the two lists above: shell_operations() does not read this one, so check
// would answer Unknown for a name found only here.
const std::vector<std::string_view> kUpdateWindowOps = {"close", "setSize"};

}  // namespace

const std::vector<std::string_view>& shell_operations() {
  // Built on the first call and kept for the rest of the run; the views point at string literals,
  // so they stay valid.
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> ops = kDefaultSet;
    for (const auto op : kMainWindowOps) {
      if (std::find(ops.begin(), ops.end(), op) == ops.end()) ops.push_back(op);
    }
    return ops;
  }();
  return all;
}

CommandGrants CommandGrants::for_program() {
  CommandGrants grants;
  grants.default_set_.insert(kDefaultSet.begin(), kDefaultSet.end());
  grants.by_label_["main"].insert(kMainWindowOps.begin(), kMainWindowOps.end());
  grants.by_label_["update"].insert(kUpdateWindowOps.begin(), kUpdateWindowOps.end());
  return grants;
}

// For example, "update" is granted "setSize" from its own set and "title" from the default set,
// but refused "minimize". A misspelt name is Unknown whatever the label.
ShellOpAccess CommandGrants::check(std::string_view label, std::string_view op) const {
  const auto& known = shell_operations();
  if (std::find(known.begin(), known.end(), op) == known.end()) return ShellOpAccess::Unknown;
  // Only the program's own windows are granted anything.
  const auto window = by_label_.find(label);
  // This comes before the default set is consulted, so a window with another label is refused even
  // "title".
  if (window == by_label_.end()) return ShellOpAccess::Refused;
  if (default_set_.contains(op) || window->second.contains(op)) return ShellOpAccess::Granted;
  return ShellOpAccess::Refused;
}

std::string refused_operation_text(std::string_view label, std::string_view op) {
  return "The window \"" + std::string(label) + "\" is not allowed to " + std::string(op) + ".";
}

std::string unknown_operation_text(std::string_view op) {
  return "Unknown shell operation \"" + std::string(op) + "\".";
}

}  // namespace qm
