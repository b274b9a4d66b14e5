// One window of the WebView2 shell: a top-level window, its WebView2 view once the runtime has
// made it, and the page's shell operations carried out on it. Lives on the main thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page_host/hotkey_registry.h"
#include "page_host/shell_core.h"
#include "platform/shell.h"
#include "platform/win32/shell/webview2_api.h"
#include "platform/win32/system/com.h"

namespace qm::win32 {

// The frame of a window, as its definition and the page's switches leave it.
struct WindowLook {
  bool decorations = true;
  bool resizable = true;
  bool shadow = true;
  bool transparent = false;
  bool minimizable = true;
  bool maximizable = true;
  bool dark = false;                   // a dark title bar and frame
  std::optional<COLORREF> background;  // of the window, and of its view unless transparent
};

// The look a window definition asks for; a background colour that is not "#rrggbb" is none.
WindowLook window_look(const WindowDefinition& definition);
DWORD window_style(bool decorations, bool resizable, bool minimizable = true,
                   bool maximizable = true);
// The scale of `hwnd`'s monitor, or of the system when `hwnd` is null.
double dpi_scale(HWND hwnd);
Rect rect_of(const RECT& r);
std::vector<Monitor> all_monitors();
// Applies the look's shadow, transparency and theme to the frame of `hwnd`.
void apply_frame(HWND hwnd, const WindowLook& look);

class WebWindow final : public HostWindow {
 public:
  // The class of the shell's windows, registered once per process.
  static Status register_class();
  static constexpr wchar_t kClassName[] = L"QuillomeadWindow";

  // `events` hears of the page's messages, the window's moves and its end; `hotkeys` holds the
  // page's system-wide hotkeys.
  WebWindow(std::uint64_t id, std::string label, WindowLook look, ShellEvents& events,
            HotkeyRegistry& hotkeys);
  // Closes the view and destroys the native window, without telling anyone.
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Creates the native window of the class above. Fails with a sentence.
  Status create_native(const std::wstring& title, DWORD style, DWORD extended, RECT frame,
                       std::optional<POINT> position);
  // Creates the native window as `definition` describes it (its look given to the constructor),
  // and shows it when it is visible, activated only when it is to take the focus.
  Status create_native(const WindowDefinition& definition);
  // Takes a native window made elsewhere (of any class); its messages do not reach this object.
  void adopt_native(HWND hwnd) { hwnd_ = hwnd; }

  std::uint64_t id() const { return id_; }
  HWND hwnd() const { return hwnd_; }
  bool alive() const { return hwnd_ != nullptr; }
  const WindowLook& look() const { return look_; }

  // The view WebView2 made for this window; from here on the page's messages reach `events`.
  void set_view(ComRef<webview2::ICoreWebView2Controller> controller,
                ComRef<webview2::ICoreWebView2> webview);
  // Closes the view, if there is one.
  void close_view();
  // Opens `url` in the view; reload_page() opens it again.
  HRESULT navigate(const std::string& url);
  // A message that arrived through the view: only text from the app origin reaches `events`.
  void on_web_message(webview2::ICoreWebView2WebMessageReceivedEventArgs& args);
  // A process of the view failed: the end of the page's renderer, or of the whole browser, is
  // told to `events`; the runtime restarts the other processes itself.
  void on_process_failed(webview2::ICoreWebView2ProcessFailedEventArgs& args);

  // HostWindow
  const std::string& label() const override { return label_; }
  std::uint64_t page_generation() const override { return page_generation_; }
  void deliver(std::string_view message) override;
  // Posts WM_CLOSE, so that an answer reaches the page before the window goes.
  void close() override;
  void reload_page() override;
  Result<WindowHandle> native_handle() override;

  // ShellOpTarget (shell_window_ops_win32.cpp)
  Status act(WindowAction action) override;
  Status set_switch(WindowSwitch which, bool on) override;
  Status set_outer_position(PixelPoint position) override;
  Status set_inner_size(PixelSize size) override;
  Status set_shape(const std::vector<Rect>& boxes) override;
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
  void hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) override;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  // Lets go of the view and the native window's link to this object.
  void release();

  const std::uint64_t id_;
  const std::string label_;
  WindowLook look_;
  ShellEvents& events_;
  HotkeyRegistry& hotkeys_;
  HWND hwnd_ = nullptr;
  ComRef<webview2::ICoreWebView2Controller> controller_;
  ComRef<webview2::ICoreWebView2> webview_;
  std::string page_url_;               // the page's address, once navigated
  std::uint64_t page_generation_ = 0;  // pages loaded again
};

// What the view of a window needs besides the window.
struct PageWiring {
  std::string url;            // navigated to once the bridge script is in
  std::string bridge_script;  // runs before any script of every document
  std::function<void(webview2::ICoreWebView2WebResourceRequestedEventArgs&)> serve;
};

// A window whose view WebView2 is still making; shared with the runtime's callbacks.
struct WindowOpening {
  std::string label;
  WebWindow* window = nullptr;  // null once the opening has been given up
  std::optional<Status> outcome;
};

// Builds the page of `opening`'s window on the controller that WebView2 made for it, and sets the
// outcome once: when the page is navigating to its address, or when a step failed. A controller
// that is not kept (its window is gone, it has no view, a step failed) is closed.
void take_controller(const std::shared_ptr<WindowOpening>& opening, HRESULT result,
                     webview2::ICoreWebView2Controller* created, const PageWiring& wiring);

}  // namespace qm::win32
