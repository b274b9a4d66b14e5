/*
 * Carries out requests on a web window through Win32: placing and sizing it, switching its frame,
 * answering questions about its state and its monitors, and passing on clipboard and shortcut
 * requests. The methods share one window record, whose decorations, resizable and shadow fields
 * hold the wanted frame. A frame switch changes that record first; the window style and the DWM
 * frame are then rebuilt from it.
 */
#include "platform/win32/web_window.h"

// After windows.h: these need its types.
#include <dwmapi.h>
#include <shellscalingapi.h>

#include "platform/win32/clipboard_win32.h"
#include "platform/win32/wide.h"

namespace qm::win32 {
namespace {

std::optional<Monitor> monitor_of(HMONITOR handle) {
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW that this is the longer structure, the one with room for the
  // device name.
  info.cbSize = sizeof(info);
  if (handle == nullptr || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  Monitor monitor;
  monitor.name = from_wide(info.szDevice);
  monitor.bounds = rect_of(info.rcMonitor);
  monitor.work_area = rect_of(info.rcWork);
  UINT dpi_x = 96;
  UINT dpi_y = 96;
  if (SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
    // 144 DPI gives 144 / 96 = 1.5. When the query fails, the scale factor keeps the value Monitor
    // starts with.
    monitor.scale_factor = dpi_x / 96.0;
  }
  return monitor;
}

// Runs inside EnumDisplayMonitors, so the caller's vector behind `list` is still alive. A monitor
// that cannot be described is left out, and TRUE keeps the enumeration going.
BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  if (auto monitor = monitor_of(handle)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(std::move(*monitor));
  }
  return TRUE;
}

}  // namespace

DWORD window_style(bool decorations, bool resizable) {
  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  // WS_POPUP has no caption; a resizable window still gets its sizing border below.
  style |= decorations ? (WS_OVERLAPPED | WS_CAPTION) : WS_POPUP;
  if (resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

// Without a window the system's DPI counts. GetDpiForWindow answers 0 for an invalid window, which
// becomes a scale of 1.0; 120 DPI gives 1.25.
double dpi_scale(HWND hwnd) {
  const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : GetDpiForSystem();
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

// Turns edges into a position and a size: left 100, top 50, right 900, bottom 650 become 100, 50,
// 800, 600.
Rect rect_of(const RECT& r) {
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> list;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

void apply_frame(const WebWindow& window) {
  // One pixel of extended frame makes DWM draw a shadow around a window without decorations. The
  // zero margins are set too, to undo an earlier extension.
  const MARGINS margins =
      window.shadow && !window.decorations ? MARGINS{1, 1, 1, 1} : MARGINS{0, 0, 0, 0};
  DwmExtendFrameIntoClientArea(window.hwnd, &margins);
  if (window.transparent) {
    // An empty blur region lets the window's own alpha through without blurring anything.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(window.hwnd, &blur);
    if (blur.hRgnBlur != nullptr) DeleteObject(blur.hRgnBlur);
  }
  // Nothing moves here: SWP_FRAMECHANGED makes Windows work out the frame again, without which a
  // changed style would not fully show.
  SetWindowPos(window.hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

Status WebWindowOps::act(WindowAction action) {
  const HWND hwnd = window_.hwnd;
  switch (action) {
    case WindowAction::Close:
      // Posted, so act() returns before the window handles the request.
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      break;
    case WindowAction::Minimize:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case WindowAction::Show:
      ShowWindow(hwnd, SW_SHOW);
      break;
    case WindowAction::SetFocus:
      SetForegroundWindow(hwnd);
      break;
    case WindowAction::Unmaximize:
      // SW_RESTORE would also bring back a minimized window, so only a maximized one gets it.
      if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      break;
    case WindowAction::StartDragging: {
      POINT cursor{};
      GetCursorPos(&cursor);
      // The capture has to go first, or the window's own move loop would not get the mouse. The
      // posted message then stands for a press on the caption, even where none is drawn.
      ReleaseCapture();
      PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
      break;
    }
  }
  return {};
}

Status WebWindowOps::set_switch(WindowSwitch which, bool on) {
  const HWND hwnd = window_.hwnd;
  switch (which) {
    case WindowSwitch::AlwaysOnTop:
      // Being on top is a matter of window order, not of the frame, so this case returns without
      // rebuilding the style.
      SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return {};
    case WindowSwitch::VisibleOnAllWorkspaces:
      return {};  // Windows has no such switch for one window
    case WindowSwitch::Resizable:
      window_.resizable = on;
      break;
    case WindowSwitch::Decorations:
      window_.decorations = on;
      break;
    case WindowSwitch::Shadow:
      window_.shadow = on;
      break;
  }
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // These bits are the window's present state, not its frame. Without them a visible, maximized
  // window would lose both marks when the new style is written.
  const LONG_PTR kept = style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
  SetWindowLongPtrW(hwnd, GWL_STYLE, kept | window_style(window_.decorations, window_.resizable));
  apply_frame(window_);
  return {};
}

Status WebWindowOps::set_outer_position(PixelPoint position) {
  SetWindowPos(window_.hwnd, nullptr, position.x, position.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Status WebWindowOps::set_inner_size(PixelSize size) {
  const HWND hwnd = window_.hwnd;
  RECT frame{0, 0, size.width, size.height};
  // `size` is the client area. With decorations the frame is added around it: edges of -8, -31,
  // 808 and 608 for a client of 800 by 600 make an outer size of 816 by 639. Without decorations
  // the size is used as it is.
  if (window_.decorations) {
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  }
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

double WebWindowOps::scale_factor() {
  return dpi_scale(window_.hwnd);
}

Rect WebWindowOps::inner_rect() {
  RECT client{};
  GetClientRect(window_.hwnd, &client);
  POINT origin{0, 0};
  // A client rectangle starts at 0, 0, so its place on the screen has to be asked for separately.
  ClientToScreen(window_.hwnd, &origin);
  return Rect{origin.x, origin.y, client.right - client.left, client.bottom - client.top};
}

Rect WebWindowOps::outer_rect() {
  RECT rect{};
  GetWindowRect(window_.hwnd, &rect);
  return rect_of(rect);
}

PixelPoint WebWindowOps::cursor_position() {
  POINT cursor{};
  GetCursorPos(&cursor);
  return {cursor.x, cursor.y};
}

// Decorated and Resizable are answered from the window record, the other flags from the system,
// which can change them without going through this class.
bool WebWindowOps::flag(WindowFlag which) {
  const HWND hwnd = window_.hwnd;
  switch (which) {
    case WindowFlag::Minimized:
      return IsIconic(hwnd) != FALSE;
    case WindowFlag::Maximized:
      return IsZoomed(hwnd) != FALSE;
    case WindowFlag::Focused:
      return GetForegroundWindow() == hwnd;
    case WindowFlag::Visible:
      return IsWindowVisible(hwnd) != FALSE;
    case WindowFlag::Decorated:
      return window_.decorations;
    case WindowFlag::Resizable:
      return window_.resizable;
    case WindowFlag::AlwaysOnTop:
      return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  return false;
}

std::string WebWindowOps::title() {
  const HWND hwnd = window_.hwnd;
  // One more for the terminating NUL, which GetWindowTextW counts as part of the room. The string
  // is then cut to the length really copied; an empty title or a failure gives an empty string.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size()));
  title.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return from_wide(title);
}

std::optional<Monitor> WebWindowOps::current_monitor() {
  return monitor_of(MonitorFromWindow(window_.hwnd, MONITOR_DEFAULTTONEAREST));
}

std::optional<Monitor> WebWindowOps::primary_monitor() {
  // The primary monitor has its top left corner at 0, 0.
  return monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::vector<Monitor> WebWindowOps::available_monitors() {
  return all_monitors();
}

// Answers once, before returning: an error when the read failed, JSON null when it gave no text,
// otherwise the text.
void WebWindowOps::clipboard_read_text(ReplyCallback answer) {
  auto read = read_clipboard_text(window_.hwnd);
  if (!read.ok()) return answer(Reply::error(read.error().message));
  answer(Reply::value(read.value() ? Json(*read.value()) : Json(nullptr)));
}

Status WebWindowOps::clipboard_write_text(const std::string& text) {
  return write_clipboard_text(window_.hwnd, text);
}

// The window's label goes along with the request, and the answer is given before this method
// returns.
void WebWindowOps::shortcut(ShortcutOp op, const std::string& shortcut, ReplyCallback answer) {
  answer(hot_keys_.apply(op, window_.label, shortcut));
}

}  // namespace qm::win32
