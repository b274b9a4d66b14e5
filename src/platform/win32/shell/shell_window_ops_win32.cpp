// The page's shell operations on one window of the WebView2 shell.
#include "platform/win32/shell/shell_window_win32.h"

// After windows.h: these need its types.
#include <dwmapi.h>
#include <shellscalingapi.h>

#include "platform/win32/clipboard/clipboard_win32.h"
#include "platform/win32/system/wide.h"

namespace qm::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kImmersiveDarkMode = 20;

// Gives nullopt for a null handle or a monitor that Windows no longer knows. The scale is the
// effective DPI over 96, so 144 gives 1.5; if the DPI cannot be read, the Monitor's default scale
// stays.
std::optional<Monitor> monitor_of(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (handle == nullptr || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  Monitor monitor;
  monitor.name = from_wide(info.szDevice);
  monitor.bounds = rect_of(info.rcMonitor);
  monitor.work_area = rect_of(info.rcWork);
  UINT dpi_x = 96;
  UINT dpi_y = 96;
  if (SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
    monitor.scale_factor = dpi_x / 96.0;
  }
  return monitor;
}

// `list` carries the address of the vector in all_monitors. A monitor that cannot be read is
// skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  if (auto monitor = monitor_of(handle)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(std::move(*monitor));
  }
  return TRUE;
}

}  // namespace

WindowLook window_look(const WindowDefinition& definition) {
  WindowLook look{.decorations = definition.decorations,
                  .resizable = definition.resizable,
                  .shadow = definition.shadow,
                  .transparent = definition.transparent,
                  .minimizable = definition.minimizable,
                  .maximizable = definition.maximizable,
                  .dark = definition.theme == WindowTheme::Dark};
  const auto& text = definition.background_color;
  // Only "#" and six hex digits count, and any other text leaves the default background. The check
  // also means std::stoul cannot throw. "#1E90FF" becomes 0x1E90FF and then RGB(30, 144, 255); the
  // shifts are needed because a COLORREF keeps red in its lowest byte.
  if (text && text->size() == 7 && (*text)[0] == '#' &&
      text->find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
    const unsigned long value = std::stoul(text->substr(1), nullptr, 16);
    look.background = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  }
  return look;
}

// A window is either captioned or a bare popup. The maximize box also needs `resizable`, so a
// fixed-size window never gets one, even when `maximizable` is set.
DWORD window_style(bool decorations, bool resizable, bool minimizable, bool maximizable) {
  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU;
  style |= decorations ? (WS_OVERLAPPED | WS_CAPTION) : WS_POPUP;
  if (minimizable) style |= WS_MINIMIZEBOX;
  if (resizable) style |= WS_THICKFRAME;
  if (resizable && maximizable) style |= WS_MAXIMIZEBOX;
  return style;
}

double dpi_scale(HWND hwnd) {
  // Before a window exists the system DPI stands in. A DPI of 0 means the query failed and counts
  // as scale 1.0; 120 gives 1.25.
  const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : GetDpiForSystem();
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

// Right and bottom lie just outside the rectangle, so the plain difference is the size: left 1920
// and right 3840 give a width of 1920.
Rect rect_of(const RECT& r) {
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> list;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

void apply_frame(HWND hwnd, const WindowLook& look) {
  // Extending the frame by one pixel makes the window manager draw a shadow around a window
  // without decorations. Zero margins take it away again when the switch is turned off.
  const MARGINS margins =
      look.shadow && !look.decorations ? MARGINS{1, 1, 1, 1} : MARGINS{0, 0, 0, 0};
  DwmExtendFrameIntoClientArea(hwnd, &margins);
  if (look.transparent) {
    // An empty blur region lets the window's own alpha through without blurring anything.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(hwnd, &blur);
    // The region still belongs to this function after the call, so it is deleted here.
    if (blur.hRgnBlur != nullptr) DeleteObject(blur.hRgnBlur);
  }
  if (look.dark) {
    // Windows 10 (20H1 on) and 11 draw the title bar and frame dark; older systems refuse it.
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(hwnd, kImmersiveDarkMode, &dark, sizeof(dark));
  }
  // Windows caches the frame, so a style change shows only after SWP_FRAMECHANGED makes it
  // calculate the frame anew. The other flags leave position, size, order and focus alone.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

Status WebWindow::act(WindowAction action) {
  const HWND hwnd = hwnd_;
  switch (action) {
    case WindowAction::Close:
      // Posted, not sent, so this operation returns before the window handles the close.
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
      // SW_RESTORE would also bring back a minimized window, so it is used only on a maximized
      // one.
      if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      break;
    case WindowAction::StartDragging: {
      POINT cursor{};
      GetCursorPos(&cursor);
      // The mouse capture must be free before Windows can start its own move loop. The posted
      // message then acts as a press on the title bar at the cursor's screen position, even when
      // the window has no title bar.
      ReleaseCapture();
      PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
      break;
    }
  }
  return {};
}

Status WebWindow::set_switch(WindowSwitch which, bool on) {
  const HWND hwnd = hwnd_;
  switch (which) {
    case WindowSwitch::AlwaysOnTop:
      // This state lives in the window itself and not in look_, so flag reads it back from the
      // extended style.
      if (!SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
        return fail("The window \"" + label_ + "\" could not be kept on top.");
      }
      return {};
    case WindowSwitch::VisibleOnAllWorkspaces:
      return {};  // Windows has no such switch for one window
    case WindowSwitch::Resizable:
      look_.resizable = on;
      break;
    case WindowSwitch::Decorations:
      look_.decorations = on;
      break;
    case WindowSwitch::Shadow:
      look_.shadow = on;
      break;
  }
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // window_style knows nothing of these state bits. Without carrying them over, writing the new
  // style would mark a visible or maximized window as hidden or restored.
  const LONG_PTR kept = style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED);
  SetWindowLongPtrW(hwnd, GWL_STYLE,
                    kept | window_style(look_.decorations, look_.resizable, look_.minimizable,
                                        look_.maximizable));
  apply_frame(hwnd, look_);
  return {};
}

Status WebWindow::set_outer_position(PixelPoint position) {
  SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Status WebWindow::set_inner_size(PixelSize size) {
  const HWND hwnd = hwnd_;
  RECT frame{0, 0, size.width, size.height};
  // The caller gives the client size but SetWindowPos takes the outer one. If the frame adds 8
  // pixels on each side, a width of 800 becomes -8 to 808, so 816 is set. Without decorations the
  // size is passed on unchanged.
  if (look_.decorations) {
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  }
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

// The desktop window manager composes every window, so the transparent parts show what lies
// behind them and the window keeps its whole rectangle.
Status WebWindow::set_shape(const std::vector<Rect>&) {
  return {};
}

double WebWindow::scale_factor() {
  return dpi_scale(hwnd_);
}

Rect WebWindow::inner_rect() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // A client rectangle starts at 0,0 in its own coordinates, so the position on the screen has to
  // come from converting that point.
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  return Rect{origin.x, origin.y, client.right - client.left, client.bottom - client.top};
}

Rect WebWindow::outer_rect() {
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  return rect_of(rect);
}

PixelPoint WebWindow::cursor_position() {
  POINT cursor{};
  GetCursorPos(&cursor);
  return {cursor.x, cursor.y};
}

bool WebWindow::flag(WindowFlag which) {
  const HWND hwnd = hwnd_;
  switch (which) {
    case WindowFlag::Minimized:
      return IsIconic(hwnd) != FALSE;
    case WindowFlag::Maximized:
      return IsZoomed(hwnd) != FALSE;
    case WindowFlag::Focused:
      return GetForegroundWindow() == hwnd;
    case WindowFlag::Visible:
      return IsWindowVisible(hwnd) != FALSE;
    // Decorations and resizability are answered from look_, which set_switch keeps up to date; the
    // other flags ask Windows.
    case WindowFlag::Decorated:
      return look_.decorations;
    case WindowFlag::Resizable:
      return look_.resizable;
    case WindowFlag::AlwaysOnTop:
      return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  return false;
}

std::string WebWindow::title() {
  const HWND hwnd = hwnd_;
  // One extra character makes room for the terminator that GetWindowTextW writes, and the resize
  // below removes it: "Notes" needs 6 and is cut back to 5. An empty title or a failure gives an
  // empty string.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size()));
  title.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return from_wide(title);
}

std::optional<Monitor> WebWindow::current_monitor() {
  // A window that lies outside every monitor gets the nearest one.
  return monitor_of(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
}

std::optional<Monitor> WebWindow::primary_monitor() {
  // The primary monitor has its top left corner at 0,0, so that point finds it.
  return monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::vector<Monitor> WebWindow::available_monitors() {
  return all_monitors();
}

void WebWindow::clipboard_read_text(ReplyCallback answer) {
  auto read = read_clipboard_text(hwnd_);
  if (!read.ok()) return answer(Reply::error(read.error().message));
  // A clipboard without text is no error: the page gets null.
  answer(Reply::value(read.value() ? Json(*read.value()) : Json(nullptr)));
}

Status WebWindow::clipboard_write_text(const std::string& text) {
  return write_clipboard_text(hwnd_, text);
}

void WebWindow::hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) {
  // One registry serves all the windows, so id_ tells it which window is asking. The answer is
  // given before this returns.
  answer(hotkeys_.apply(op, id_, hotkey));
}

}  // namespace qm::win32
