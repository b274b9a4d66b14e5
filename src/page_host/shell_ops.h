// The page channel's shell operations: the window's grants are checked, the arguments read, and
// the operation carried out on one window of the shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/grants.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/shell.h"

namespace qm {

struct PixelPoint {
  int x = 0;
  int y = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

enum class WindowAction { Close, Minimize, Show, SetFocus, Unmaximize, StartDragging };
enum class WindowSwitch { Resizable, AlwaysOnTop, Decorations, Shadow, VisibleOnAllWorkspaces };
enum class WindowFlag { Minimized, Maximized, Focused, Visible, Decorated, Resizable, AlwaysOnTop };
enum class HotkeyOp { Register, Unregister, IsRegistered, UnregisterAll };

using ReplyCallback = std::function<void(Reply)>;

// One window as the shell operations see it. Positions and sizes are physical pixels. Called on
// the thread that owns the window.
class ShellOpTarget {
 public:
  virtual ~ShellOpTarget() = default;

  virtual Status act(WindowAction action) = 0;
  virtual Status set_switch(WindowSwitch which, bool on) = 0;
  virtual Status set_outer_position(PixelPoint position) = 0;
  virtual Status set_inner_size(PixelSize size) = 0;
  // Only the boxes of the window are drawn where the desktop shows no transparency; none means
  // the whole window again. Where the desktop has transparency this changes nothing.
  virtual Status set_shape(const std::vector<Rect>& boxes) = 0;

  virtual double scale_factor() = 0;
  virtual Rect inner_rect() = 0;
  virtual Rect outer_rect() = 0;
  virtual PixelPoint cursor_position() = 0;
  virtual bool flag(WindowFlag which) = 0;
  virtual std::string title() = 0;
  virtual std::optional<Monitor> current_monitor() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::vector<Monitor> available_monitors() = 0;

  // Answers the clipboard's text, or null when it holds none.
  virtual void clipboard_read_text(ReplyCallback answer) = 0;
  virtual Status clipboard_write_text(const std::string& text) = 0;

  // `hotkey` is empty for UnregisterAll.
  virtual void hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) = 0;
};

// Carries out `op` for the window `label` and answers exactly once (possibly later, for the
// clipboard and hotkeys).
void run_shell_op(const CommandGrants& grants, std::string_view label, std::string_view op,
                  const Json& args, ShellOpTarget& target, const ReplyCallback& answer);

Json monitor_json(const Monitor& monitor);

}  // namespace qm
