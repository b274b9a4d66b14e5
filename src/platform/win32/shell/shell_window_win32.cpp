/*
 * Runs one native window and the WebView2 page inside it, from creation to teardown. Windows finds
 * the object through a pointer in the window's user data, and on_message turns window messages
 * into view updates and calls on ShellEvents. Once WebView2 has made a controller, take_controller
 * wires the page's handlers to it, hands it over with set_view and navigates after the bridge
 * script is registered. A step that stops the opening ends in settle, which records one outcome.
 * Teardown meets in release, which cuts the user data link and closes the view, whether the native
 * window or the object goes first.
 */
#include "platform/win32/shell/shell_window_win32.h"

#include <cmath>

#include "page_host/page_message.h"
#include "platform/win32/shell/shell_log.h"
#include "platform/win32/shell/webview_bridge.h"
#include "platform/win32/system/wide.h"

namespace qm::win32 {
namespace {

using namespace webview2;

// The first outcome stands: a later call finds it set and drops its own status, so failure paths
// may overlap without checking each other.
void settle(WindowOpening& opening, Status status) {
  if (!opening.outcome) opening.outcome = std::move(status);
}

// A failure before the window holds the view: the controller is closed and the opening fails.
void give_up(WindowOpening& opening, ICoreWebView2Controller& controller, std::string sentence) {
  // The window does not hold this controller yet, so close_view() could not reach it. Closing it
  // also silences handlers already added that point at the window.
  controller.Close();
  settle(opening, fail(std::move(sentence)));
}

// A failure once the window holds the view: the window closes it and the opening fails.
void drop_page(WindowOpening& opening, std::string sentence) {
  // close_view() does nothing when the view is already gone, so this may follow a window that has
  // shut its view itself.
  if (opening.window != nullptr) opening.window->close_view();
  settle(opening, fail(std::move(sentence)));
}

int to_physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

// `step` names the part of the wiring that failed, such as "page files", so that one sentence form
// tells the failures of take_controller apart.
std::string setup_failure(const std::string& label, const char* step, HRESULT result) {
  return "The WebView2 view of the window \"" + label + "\" could not be set up (" + step + ": " +
         hresult_text(result) + ").";
}

}  // namespace

Status WebWindow::register_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &WebWindow::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Paints the window when its look has no background: WM_ERASEBKGND then falls through to
  // DefWindowProcW, which uses this brush.
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kClassName;
  // A class that is already registered counts as success, so a second call in the same process is
  // harmless.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("The program's window class could not be registered (Windows error " +
                std::to_string(GetLastError()) + ").");
  }
  return {};
}

// Makes no native window; create_native() or adopt_native() brings one. `events` and `hotkeys` are
// kept as references and have to outlive this object.
WebWindow::WebWindow(std::uint64_t id, std::string label, WindowLook look, ShellEvents& events,
                     HotkeyRegistry& hotkeys)
    : id_(id), label_(std::move(label)), look_(look), events_(events), hotkeys_(hotkeys) {}

WebWindow::~WebWindow() {
  // release() sets hwnd_ to null, so the handle is copied first.
  const HWND hwnd = hwnd_;
  // Has to come before DestroyWindow: with the user data link cut, WM_DESTROY goes to
  // DefWindowProcW, and window_destroyed is not raised for an object halfway through its
  // destructor.
  release();
  if (hwnd != nullptr) DestroyWindow(hwnd);
}

Status WebWindow::create_native(const std::wstring& title, DWORD style, DWORD extended, RECT frame,
                                std::optional<POINT> position) {
  const int x = position ? position->x : CW_USEDEFAULT;
  const int y = position ? position->y : CW_USEDEFAULT;
  // `this` travels as the creation parameter and is stored by procedure() at WM_NCCREATE, so
  // on_message already runs before this call returns. Only the size of `frame` is used, because
  // its left and top may be negative.
  const HWND hwnd =
      CreateWindowExW(extended, kClassName, title.c_str(), style, x, y, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd == nullptr) {
    return fail("The window \"" + label_ + "\" could not be created (Windows error " +
                std::to_string(GetLastError()) + ").");
  }
  hwnd_ = hwnd;
  return {};
}

Status WebWindow::create_native(const WindowDefinition& definition) {
  const DWORD extended = definition.always_on_top ? WS_EX_TOPMOST : 0;
  // There is no window yet to ask for its monitor, so size and position both use the system's
  // scale.
  const double scale = dpi_scale(nullptr);
  RECT frame{0, 0, to_physical(definition.width, scale), to_physical(definition.height, scale)};
  const DWORD style =
      window_style(look_.decorations, look_.resizable, look_.minimizable, look_.maximizable);
  // The defined size is meant for the page, so a decorated window grows by its frame. With borders
  // of 8 and a top of 31, 800 by 600 becomes (-8, -31, 808, 608), a window of 816 by 639. An
  // undecorated window has no such frame and keeps its size.
  if (look_.decorations) AdjustWindowRectEx(&frame, style, FALSE, extended);
  std::optional<POINT> position;
  if (definition.position) {
    position = POINT{to_physical(definition.position->first, scale),
                     to_physical(definition.position->second, scale)};
  }
  const Status created = create_native(to_wide(definition.title), style, extended, frame, position);
  if (!created.ok()) return created;
  // Done before the window is shown, so that it first appears with its final frame.
  apply_frame(hwnd_, look_);
  if (definition.visible) ShowWindow(hwnd_, definition.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
  return {};
}

void WebWindow::set_view(ComRef<ICoreWebView2Controller> controller,
                         ComRef<ICoreWebView2> webview) {
  controller_ = std::move(controller);
  webview_ = std::move(webview);
}

void WebWindow::close_view() {
  // The page reference goes first, so deliver() and navigate() already find no view while the
  // controller closes.
  webview_.reset();
  // The controller is moved to a local before Close(), so a call that re-enters the window
  // meanwhile does not close it twice.
  if (auto controller = std::move(controller_)) controller->Close();
}

void WebWindow::release() {
  // Clears the user data only when it points here: an adopted window belongs to another class,
  // which may keep its own value there.
  if (hwnd_ != nullptr &&
      GetWindowLongPtrW(hwnd_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  }
  // Set before the view closes, so alive() is already false for anything that Close() sets off.
  hwnd_ = nullptr;
  close_view();
}

void WebWindow::on_web_message(ICoreWebView2WebMessageReceivedEventArgs& args) {
  LPWSTR source = nullptr;
  // The sender's address is judged before the text is read; a source that cannot be read is
  // treated like a foreign one.
  if (FAILED(args.get_Source(&source)) || !is_app_origin_uri(take_co_string(source))) {
    log_shell("dropped a message from another origin");
    return;
  }
  LPWSTR raw = nullptr;
  if (FAILED(args.TryGetWebMessageAsString(&raw))) {
    log_shell("dropped a message that is not text");
    return;
  }
  // The page's request may close this window; nothing of it is touched after this call.
  events_.page_message(*this, take_co_string(raw));
}

HRESULT WebWindow::navigate(const std::string& url) {
  if (!webview_) return E_POINTER;
  // Stored before the result is known, so reload_page() can retry an address whose first
  // navigation failed. Without a view the old address stays.
  page_url_ = url;
  return webview_->Navigate(to_wide(url).c_str());
}

void WebWindow::reload_page() {
  if (!webview_ || page_url_.empty()) return;
  // Counted before navigating and kept even if that fails: the first reload moves the generation
  // from 0 to 1, which sets the new page apart from the old.
  ++page_generation_;
  const HRESULT navigated = navigate(page_url_);
  if (FAILED(navigated)) {
    log_shell("the page of the window \"" + label_ + "\" could not be opened again (" +
              hresult_text(navigated) + ")");
  }
}

void WebWindow::on_process_failed(ICoreWebView2ProcessFailedEventArgs& args) {
  ProcessFailedKind kind{};
  // `kind` starts as zero, which equals kBrowserProcessExited, so it must not be read after a
  // failed call.
  if (FAILED(args.get_ProcessFailedKind(&kind))) return;
  switch (kind) {
    case kRenderProcessExited:
      // The last argument tells the two ends apart: true here, where the view survives and can
      // load again, and false below, where the view itself is lost.
      events_.page_process_ended(*this, "its renderer process ended", true);
      return;
    case kBrowserProcessExited:
      events_.page_process_ended(*this, "the WebView2 browser process ended", false);
      return;
    default:
      log_shell("a WebView2 process of the window \"" + label_ + "\" failed (kind " +
                std::to_string(static_cast<int>(kind)) + ")");
      return;
  }
}

void WebWindow::deliver(std::string_view message) {
  // Without a view the message is dropped silently, for instance when an answer comes after
  // close_view().
  if (webview_) webview_->PostWebMessageAsString(to_wide(message).c_str());
}

void WebWindow::close() {
  // Queued rather than sent: the caller returns first, then WM_CLOSE leads to DestroyWindow and
  // WM_DESTROY.
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

Result<WindowHandle> WebWindow::native_handle() {
  if (hwnd_ == nullptr) return fail(missing_window_text(label_));
  return reinterpret_cast<WindowHandle>(hwnd_);
}

LRESULT CALLBACK WebWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message that carries the creation parameter; from here on the user data leads back
  // to the object.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages before WM_NCCREATE, such as WM_GETMINMAXINFO, and those after release(), such
  // as WM_NCDESTROY.
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Without this, messages handled during creation would work with a null handle.
  if (window->hwnd_ == nullptr) window->hwnd_ = hwnd;  // before CreateWindowExW returns
  return window->on_message(message, wparam, lparam);
}

LRESULT WebWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // Kept in a local because release() clears hwnd_ while a message is being handled.
  const HWND hwnd = hwnd_;
  switch (message) {
    case WM_NCCALCSIZE:
      if (!look_.decorations && wparam == TRUE) return 0;  // the whole window is the page
      break;
    case WM_SIZE:
      // There is no controller until set_view(), so take_controller sets the first bounds itself.
      if (controller_) {
        RECT bounds;
        GetClientRect(hwnd, &bounds);
        controller_->put_Bounds(bounds);
      }
      return 0;
    case WM_MOVE: {
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      RECT rect;
      GetWindowRect(hwnd, &rect);
      events_.window_moved(*this, PixelPoint{rect.left, rect.top});
      return 0;
    }
    case WM_ERASEBKGND:
      if (look_.background) {
        RECT client;
        GetClientRect(hwnd, &client);
        // Made anew for each erase and deleted below; otherwise every repaint would leak a GDI
        // handle.
        const HBRUSH brush = CreateSolidBrush(*look_.background);
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      break;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Takes the rectangle Windows proposes for the new scale. The change of size comes back as
      // WM_SIZE, which refits the view.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // The view has to close while its parent window still exists, and the link is cut so that
      // later messages bypass this object.
      release();
      // Stays last: nothing of the object is read afterwards, so the receiver may delete it here.
      // The destructor then finds a null handle and destroys nothing twice.
      events_.window_destroyed(*this);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Ownership decides the clean-up: up to set_view() a failure goes through give_up, after it
// through drop_page. `opening->window` is a plain pointer, so it must be nulled before the
// WebWindow is deleted.
void take_controller(const std::shared_ptr<WindowOpening>& opening, HRESULT result,
                     ICoreWebView2Controller* created, const PageWiring& wiring) {
  const std::string& label = opening->label;
  WebWindow* window = opening->window;
  // WebView2 makes the controller asynchronously, so the window may have gone in the meantime.
  if (window == nullptr || !window->alive()) {
    if (created != nullptr) created->Close();
    return settle(*opening, fail("The window \"" + label + "\" closed while it opened."));
  }
  if (FAILED(result) || created == nullptr) {
    // A success code without a controller is reported as E_POINTER, so the sentence does not carry
    // a success code.
    return settle(*opening,
                  fail("The WebView2 view of the window \"" + label + "\" could not be created (" +
                       hresult_text(FAILED(result) ? result : E_POINTER) + ")."));
  }
  auto controller = ComRef<ICoreWebView2Controller>::share(created);
  ComRef<ICoreWebView2> webview;
  if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) {
    return give_up(*opening, *controller.get(),
                   "The WebView2 view of the window \"" + label + "\" has no page.");
  }
  const WindowLook& look = window->look();
  if (look.transparent || look.background) {
    const COLORREF rgb = look.background.value_or(0);
    // Transparency wins over a colour and uses alpha 0; otherwise the colour is opaque. COLORREF
    // keeps red in its lowest byte, so 0x00332211 becomes {255, 0x11, 0x22, 0x33}.
    const Color colour = look.transparent
                             ? Color{0, 0, 0, 0}
                             : Color{255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
    // A runtime without this interface keeps its default background; the opening goes on.
    if (auto with_background = controller.as<ICoreWebView2Controller2>()) {
      with_background->put_DefaultBackgroundColor(colour);
    }
  }
  RECT bounds;
  GetClientRect(window->hwnd(), &bounds);
  controller->put_Bounds(bounds);

  // The handlers reach the window only while the view lives: the window closes the view before
  // it goes.
  EventRegistrationToken token;
  // One token serves all registrations and is overwritten each time, because no handler is removed
  // singly; they end with the view.
  HRESULT step = webview->add_WebMessageReceived(
      Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>::
          make([window](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (args != nullptr) window->on_web_message(*args);
            return S_OK;
          }).get(),
      &token);
  if (FAILED(step))
    return give_up(*opening, *controller.get(), setup_failure(label, "messages", step));
  const std::wstring filter = to_wide(std::string(kAppOrigin) + "/*");
  // The filter and the handler below work as a pair: WebResourceRequested is raised only for
  // addresses that match a filter.
  step = webview->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
  if (FAILED(step)) {
    return give_up(*opening, *controller.get(), setup_failure(label, "page file filter", step));
  }
  step = webview->add_WebResourceRequested(
      Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>::
          make([serve = wiring.serve](ICoreWebView2*,
                                      ICoreWebView2WebResourceRequestedEventArgs* args) {
            // `serve` was copied into the handler, since `wiring` is a reference that need not
            // outlive this call.
            if (args != nullptr) serve(*args);
            return S_OK;
          }).get(),
      &token);
  if (FAILED(step))
    return give_up(*opening, *controller.get(), setup_failure(label, "page files", step));
  step = webview->add_NavigationStarting(
      Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>::
          make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            // The window shows the embedded page and nothing else.
            LPWSTR uri = nullptr;
            if (args != nullptr && SUCCEEDED(args->get_Uri(&uri)) &&
                !is_app_origin_uri(take_co_string(uri))) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          }).get(),
      &token);
  if (FAILED(step))
    return give_up(*opening, *controller.get(), setup_failure(label, "navigation", step));
  step = webview->add_ProcessFailed(
      Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
              ICoreWebView2ProcessFailedEventArgs*>::
          make([window](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            if (args != nullptr) window->on_process_failed(*args);
            return S_OK;
          }).get(),
      &token);
  if (FAILED(step))
    return give_up(*opening, *controller.get(), setup_failure(label, "process failures", step));

  // From here the window owns the view, and WM_SIZE, WM_MOVE and WM_SETFOCUS begin to act on it.
  window->set_view(controller, webview);
  // The page is opened once its bridge is in: without it the page could not talk to the program.
  step = webview->AddScriptToExecuteOnDocumentCreated(
      to_wide(wiring.bridge_script).c_str(),
      Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
              LPCWSTR>::make([opening, url = wiring.url](HRESULT added, LPCWSTR) {
        // Read again because this runs later; the captured shared pointer keeps the opening alive
        // until then.
        WebWindow* now = opening->window;
        if (now == nullptr || !now->alive()) {
          // The window closed its view as it went.
          settle(*opening, fail("The window \"" + opening->label + "\" closed while it opened."));
        } else if (FAILED(added)) {
          drop_page(*opening, setup_failure(opening->label, "bridge script", added));
        } else if (const HRESULT navigated = now->navigate(url); FAILED(navigated)) {
          drop_page(*opening, setup_failure(opening->label, "page address", navigated));
        } else {
          // Success means that the navigation was accepted, not that the page has finished
          // loading.
          settle(*opening, {});
        }
        return S_OK;
      }).get());
  // The request itself was refused, as opposed to the failure that the handler receives in
  // `added`.
  if (FAILED(step)) drop_page(*opening, setup_failure(label, "bridge script", step));
}

}  // namespace qm::win32
