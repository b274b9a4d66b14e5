// One window of the WebView2 shell, and the page's shell operations carried out on it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "page_host/shell_ops.h"
#include "platform/shell.h"
#include "platform/win32/com.h"
#include "platform/win32/hot_keys.h"
#include "platform/win32/webview2_api.h"

namespace qm::win32 {

struct WebWindow {
  std::string label;
  HWND hwnd = nullptr;
  bool decorations = true;
  bool resizable = true;
  bool shadow = true;
  bool transparent = false;
  ComRef<webview2::ICoreWebView2Controller> controller;
  ComRef<webview2::ICoreWebView2> webview;
};

DWORD window_style(bool decorations, bool resizable);
// The scale of `hwnd`'s monitor, or of the system when `hwnd` is null.
double dpi_scale(HWND hwnd);
Rect rect_of(const RECT& r);
std::vector<Monitor> all_monitors();
// Applies the window's shadow and transparency to its frame.
void apply_frame(const WebWindow& window);

// The shell operations on one window, on the window thread. Closing posts WM_CLOSE, so that the
// answer reaches the page before the window goes.
class WebWindowOps final : public ShellOpTarget {
 public:
  WebWindowOps(WebWindow& window, HotKeys& hot_keys) : window_(window), hot_keys_(hot_keys) {}

  Status act(WindowAction action) override;
  Status set_switch(WindowSwitch which, bool on) override;
  Status set_outer_position(PixelPoint position) override;
  Status set_inner_size(PixelSize size) override;
  double scale_factor() override;
  Rect inner_rect() override;
  Rect outer_rect() override;
  PixelPoint cursor_position() override;
  bool flag(WindowFlag which) override;
  std::string title() override;
  std::optional<Monitor> current_monitor() override;
  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> available_monitors() override;
  void clipboard_read_text(ReplyCallback answer) override;
  Status clipboard_write_text(const std::string& text) override;
  void shortcut(ShortcutOp op, const std::string& shortcut, ReplyCallback answer) override;

 private:
  WebWindow& window_;
  HotKeys& hot_keys_;
};

}  // namespace qm::win32
