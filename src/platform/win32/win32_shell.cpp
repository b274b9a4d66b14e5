/*
 * Runs the program's WebView2 windows on one window thread and carries messages between their
 * pages and the host. build_win32_shell prepares DPI awareness, COM, the WebView2 environment and
 * a hidden message window; run then opens the configured windows and pumps messages until the
 * program quits. Calls from other threads become tasks in UiDispatcher, which the message window
 * runs on the window thread. A page message passes through on_page_message to a command hook or a
 * shell operation, and PageResponder brings the answer back. The windows_ map is shared between
 * threads under mutex_, and bind_to_thread has to come before run, because window_proc finds its
 * shell through the thread.
 */
#include "platform/win32/win32_shell.h"

#include <windows.h>
// After windows.h: these need its types.
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "app_config/content_security_policy.h"
#include "app_config/page_server.h"
#include "page_host/page_message.h"
#include "page_host/shell_ops.h"
#include "platform/env.h"
#include "platform/sha256.h"
#include "platform/win32/com.h"
#include "platform/win32/hot_keys.h"
#include "platform/win32/proc_address.h"
#include "platform/win32/web_window.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/webview_bridge.h"
#include "platform/win32/wide.h"

namespace qm::win32 {
namespace {

using namespace webview2;

constexpr wchar_t kWindowClass[] = L"QuillomeadWindow";
constexpr wchar_t kMessageClass[] = L"QuillomeadMessages";
constexpr UINT kRunTasks = WM_APP + 1;
// Bounds the wait for a web view both on the window thread and from other threads. The error texts
// spell out 60 seconds, so they have to change along with it.
constexpr DWORD kControllerWaitMillis = 60'000;

void log_line(const std::string& text) {
  OutputDebugStringW(to_wide("quillomead: " + text + "\n").c_str());
}

// Work for the window thread from any thread. Once closed, nothing more is queued.
class UiDispatcher {
 public:
  UiDispatcher(HWND window, DWORD thread) : window_(window), thread_(thread) {}

  bool on_ui_thread() const { return GetCurrentThreadId() == thread_; }

  // Returns false once the dispatcher is closed, and the task is then never run. The task is
  // queued before the message is posted, so the wake-up finds it.
  bool post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      tasks_.push_back(std::move(task));
    }
    PostMessageW(window_, kRunTasks, 0, 0);
    return true;
  }

  // Takes one task at a time and runs it without the lock, so a task may post another or pump
  // messages that lead back here. Tasks added meanwhile run in the same call. A wake-up whose task
  // has already been run finds an empty queue and returns.
  void run_pending() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  // Drops what is still queued: a caller waiting for one of those tasks is told it failed.
  void close() {
    // Declared outside the locked block, so the dropped tasks are destroyed after mutex_ is
    // released. Destroying a task can break a promise and wake a thread that waits in
    // create_window.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(tasks_);
    }
  }

 private:
  HWND window_;
  DWORD thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

// Rounds to the nearest pixel, halves away from zero: 101 at a scale of 1.5 is 151.5 and gives
// 152.
int to_physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

// The path of an app-origin URL, without query or fragment; "/" for the origin itself.
std::string request_path(std::string_view url) {
  // The url has to start with kAppOrigin, which serve checks first; a shorter text would make
  // substr throw. The origin followed by "/app.js?v=1#top" gives "/app.js".
  std::string_view path = url.substr(kAppOrigin.size());
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  return path.empty() ? "/" : std::string(path);
}

// The quoted policy source of the bridge script's digest.
std::string bridge_hash_source(std::string_view script) {
  // The digest covers the script's UTF-8 bytes exactly. One changed byte gives another hash and
  // the page's policy would no longer match the script, so both are built from bridge_script with
  // the same label.
  return script_hash_source(sha256(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(script.data()), script.size())));
}

class WebViewShell;

// Answers one page request of one window.
class PageResponder final : public Responder {
 public:
  // The dispatcher is shared because an answer from another thread may come after the shell has
  // gone. The closed queue then refuses the task, and the raw shell pointer is not used.
  PageResponder(std::shared_ptr<UiDispatcher> dispatcher, WebViewShell* shell, std::string label,
                std::uint64_t id)
      : dispatcher_(std::move(dispatcher)), shell_(shell), label_(std::move(label)), id_(id) {}
  void respond(Reply reply) override;

 private:
  std::shared_ptr<UiDispatcher> dispatcher_;
  WebViewShell* shell_;
  std::string label_;
  std::uint64_t id_;
  std::atomic<bool> answered_{false};
};

// Owns the windows and the message loop. The thread that calls start is the window thread: window
// creation, web view calls and hot keys take place there. The emit functions, create_window,
// close_window and exit can also be called from other threads, and either hand their work to the
// dispatcher or post a window message.
class WebViewShell final : public Win32Shell {
 public:
  WebViewShell(AppContext context, ComRef<ICoreWebView2Environment> environment)
      : context_(std::move(context)), environment_(std::move(environment)) {}

  // Closing the dispatcher first releases threads that still wait for a queued task. Windows lets
  // only the creating thread destroy a window, so the last reference to the shell has to be
  // dropped on the window thread. Both members are still empty when start failed early.
  ~WebViewShell() override {
    if (dispatcher_) dispatcher_->close();
    if (message_window_ != nullptr) DestroyWindow(message_window_);
  }

  // The steps build on one another: the classes, then the message window, then the dispatcher and
  // the hot keys that post to it. The class names can be registered once per process, so a second
  // shell in the same process would fail here.
  Status start() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &WebViewShell::window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A visible window is shown before its web view exists, and this brush paints it until then.
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kWindowClass;
    WNDCLASSEXW message_class{};
    message_class.cbSize = sizeof(message_class);
    message_class.lpfnWndProc = &WebViewShell::message_proc;
    message_class.hInstance = instance;
    message_class.lpszClassName = kMessageClass;
    if (!RegisterClassExW(&window_class) || !RegisterClassExW(&message_class)) {
      return fail("The program's window classes could not be registered (Windows error " +
                  std::to_string(GetLastError()) + ").");
    }
    // A message-only window is never shown. Tasks are posted to a window rather than to the thread
    // so that any message loop on this thread delivers them, including the one in
    // create_window_here and the one Windows runs while a window is dragged.
    message_window_ = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance, this);
    if (message_window_ == nullptr) {
      return fail("The program's message window could not be created (Windows error " +
                  std::to_string(GetLastError()) + ").");
    }
    dispatcher_ = std::make_shared<UiDispatcher>(message_window_, GetCurrentThreadId());
    hot_keys_.emplace(message_window_, [this](const std::string& label, const std::string& shortcut,
                                              const char* state) {
      post_to_pages(label,
                    event_message("shortcut", Json{{"shortcut", shortcut}, {"state", state}}));
    });
    return {};
  }

  // --- ShellApplication ---------------------------------------------------------------------

  int run(ShellHooks& hooks) override {
    // Set before the first window is created, because create_window_here pumps messages and a page
    // that is already loaded may send a command that needs the hooks.
    hooks_ = &hooks;
    for (const auto& definition : context_.windows) {
      const Status created = create_window_here(definition);
      if (!created.ok()) {
        std::fputs(("error while creating the window \"" + definition.label +
                    "\": " + created.error().message + "\n")
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        dispatcher_->close();
        return kExitStartFailed;
      }
    }
    hooks.setup(*this);
    // The loop normally ends when the last window is destroyed. With no window left to destroy,
    // the quit message has to be posted here or the loop would wait forever.
    if (window_count() == 0) PostQuitMessage(exit_code_);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The order matters. The flag stops move events and further quit messages, and the exit hook
    // runs while the windows still exist. Clearing hooks_ keeps the destroyed events below from
    // reaching it, and run_pending carries out what the hook queued before the queue is closed.
    ending_ = true;
    hooks.exit(*this);
    hooks_ = nullptr;
    dispatcher_->run_pending();
    dispatcher_->close();
    // Works on a copy of the handles, since each DestroyWindow erases its entry from windows_ by
    // way of WM_DESTROY.
    for (const auto& window : window_handles()) DestroyWindow(window);
    return exit_code_;
  }

  // --- Shell -----------------------------------------------------------------------------------

  void emit(std::string_view event, const Json& payload) override {
    post_to_pages(std::nullopt, event_message(event, payload));
  }

  // Success means that the window existed when asked, not that its page received the event. A
  // window whose web view is not ready yet, or which closes before the queued send runs, gets
  // nothing.
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    if (!has_window(label)) return fail(missing_window_text(label));
    post_to_pages(std::string(label), event_message(event, payload));
    return {};
  }

  bool has_window(std::string_view label) override { return handle_of(label) != nullptr; }

  // On the window thread this pumps messages until the view is ready, because blocking there would
  // also block the completion it waits for. Other threads queue the work and wait for a promise.
  Status create_window(const WindowDefinition& definition) override {
    if (dispatcher_->on_ui_thread()) return create_window_here(definition);
    auto done = std::make_shared<std::promise<Status>>();
    auto future = done->get_future();
    // The task holds its own copy of the definition and a share of the promise, so it can still
    // finish after the caller has given up waiting and returned.
    const bool queued = dispatcher_->post([this, definition, done] {
      start_window(definition, [done](Status status) { done->set_value(std::move(status)); });
    });
    if (!queued) return fail("The program is closing; no window can be opened now.");
    if (future.wait_for(std::chrono::milliseconds(kControllerWaitMillis)) !=
        std::future_status::ready) {
      return fail("The WebView2 view of the window \"" + definition.label +
                  "\" did not start within 60 seconds.");
    }
    // When close drops the task, its promise is destroyed without a value and get throws
    // future_error. This is how a waiting caller learns that the program is closing.
    try {
      return future.get();
    } catch (const std::future_error&) {
      return fail("The program is closing; no window can be opened now.");
    }
  }

  Status close_window(std::string_view label) override {
    const HWND window = handle_of(label);
    if (window == nullptr) return fail(missing_window_text(label));
    // Posting works from any thread, whereas DestroyWindow would not. The window is usually still
    // there when this returns.
    PostMessageW(window, WM_CLOSE, 0, 0);
    return {};
  }

  Status set_always_on_top(std::string_view label, bool on) override {
    const HWND window = handle_of(label);
    if (window == nullptr) return fail(missing_window_text(label));
    // The zeros for position and size are ignored because of the first two flags. The last one
    // keeps a caller on another thread from waiting for the window thread to handle the change.
    constexpr UINT kFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;
    if (!SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kFlags)) {
      return fail("The window \"" + std::string(label) + "\" could not be kept on top.");
    }
    return {};
  }

  // The handle stays owned by the shell and is valid only until the window is destroyed.
  Result<std::uintptr_t> native_window_handle(std::string_view label) override {
    const HWND window = handle_of(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return reinterpret_cast<std::uintptr_t>(window);
  }

  std::optional<Rect> outer_rect(std::string_view label) override {
    const HWND window = handle_of(label);
    RECT rect;
    if (window == nullptr || !GetWindowRect(window, &rect)) return std::nullopt;
    return rect_of(rect);
  }

  std::optional<double> scale_factor(std::string_view label) override {
    const HWND window = handle_of(label);
    if (window == nullptr) return std::nullopt;
    return dpi_scale(window);
  }

  std::vector<Monitor> monitors() override { return all_monitors(); }

  void exit(int code) override {
    // PostQuitMessage acts on the queue of the calling thread, so this has to run on the window
    // thread to end the loop in run. The stored code is the one run returns.
    const auto quit = [this, code] {
      exit_code_ = code;
      PostQuitMessage(code);
    };
    if (dispatcher_->on_ui_thread()) {
      quit();
    } else {
      dispatcher_->post(quit);
    }
  }

  // --- Used by PageResponder, on the window thread ----------------------------------------------

  void post_to_page(const std::string& label, const std::string& text) {
    // A counted reference is taken under the lock and used after it, so the non-recursive mutex_
    // is not held during a call into WebView2. Text for an unknown window, or for one without a
    // web view yet, is dropped.
    ComRef<ICoreWebView2> webview;
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(label);
      if (found == windows_.end()) return;
      webview = found->second->webview;
    }
    if (webview) webview->PostWebMessageAsString(to_wide(text).c_str());
  }

 private:
  // --- Windows -----------------------------------------------------------------------------------

  HWND handle_of(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second->hwnd;
  }

  std::size_t window_count() {
    std::lock_guard lock(mutex_);
    return windows_.size();
  }

  std::vector<HWND> window_handles() {
    std::lock_guard lock(mutex_);
    std::vector<HWND> handles;
    for (const auto& [label, window] : windows_) handles.push_back(window->hwnd);
    return handles;
  }

  // The pointer is meant for the window thread, where windows are removed. Even there it lasts
  // only until that window is destroyed, which any message pumping can bring about.
  WebWindow* window_by_label(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }

  // Creates the window and its web view on this (the window) thread, running messages until the
  // web view is ready or has failed.
  Status create_window_here(const WindowDefinition& definition) {
    // Shared with the callback, which may still be called after this function has timed out and
    // returned.
    auto outcome = std::make_shared<std::optional<Status>>();
    start_window(definition, [outcome](Status status) { *outcome = std::move(status); });
    const ULONGLONG deadline = GetTickCount64() + kControllerWaitMillis;
    while (!outcome->has_value()) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) {
        return fail("The WebView2 view of the window \"" + definition.label +
                    "\" did not start within 60 seconds.");
      }
      // Waits only for the time that is left: 15,000 ms after the start it waits at most 45,000
      // ms. New messages end the wait early, and the inner loop empties the queue before the
      // outcome is looked at again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the main loop
          return fail("The program is closing; no window can be opened now.");
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return std::move(**outcome);
  }

  // Reports through done at most once: at once for a duplicate label, a failed window or a refused
  // controller request, and otherwise from the completion handler. Success here only means that
  // the controller was requested; the rest happens in attach_webview.
  void start_window(const WindowDefinition& definition, std::function<void(Status)> done) {
    if (handle_of(definition.label) != nullptr) {
      done(fail("A window labelled \"" + definition.label + "\" already exists."));
      return;
    }
    auto window = std::make_unique<WebWindow>();
    window->label = definition.label;
    window->decorations = definition.decorations;
    window->resizable = definition.resizable;
    window->shadow = definition.shadow;
    window->transparent = definition.transparent;

    const DWORD extended = definition.always_on_top ? WS_EX_TOPMOST : 0;
    // No window exists yet, so the system's scale is used rather than that of a monitor.
    const double scale = dpi_scale(nullptr);
    RECT frame{0, 0, to_physical(definition.width, scale), to_physical(definition.height, scale)};
    const DWORD style = window_style(definition.decorations, definition.resizable);
    // The definition gives the size of the page area, so a decorated window grows by its frame. A
    // width of 800 at a scale of 1.5 becomes 1200 plus the borders. The left and top edges turn
    // negative, which is why the size is passed as right minus left and bottom minus top.
    if (definition.decorations) AdjustWindowRectEx(&frame, style, FALSE, extended);
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (definition.position) {
      x = to_physical(definition.position->first, scale);
      y = to_physical(definition.position->second, scale);
    }
    // window_proc receives the WebWindow pointer while this call is still running and already
    // reads decorations, so the fields above have to be filled in first. If the call fails, the
    // unique_ptr still owns the object and frees it.
    HWND hwnd = CreateWindowExW(extended, kWindowClass, to_wide(definition.title).c_str(), style, x,
                                y, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, GetModuleHandleW(nullptr), window.get());
    if (hwnd == nullptr) {
      done(fail("The window \"" + definition.label + "\" could not be created (Windows error " +
                std::to_string(GetLastError()) + ")."));
      return;
    }
    // The handle is stored before the window enters the map, so a label found by another thread
    // has a usable handle. Moving the unique_ptr leaves the object at the same address, and the
    // pointer kept in the window's user data stays valid.
    window->hwnd = hwnd;
    apply_frame(*window);
    {
      std::lock_guard lock(mutex_);
      windows_[definition.label] = std::move(window);
    }
    if (definition.visible) ShowWindow(hwnd, definition.focused ? SW_SHOW : SW_SHOWNOACTIVATE);

    // The completion handler runs later, when the caller's definition may be gone, so it captures
    // copies.
    const std::string label = definition.label;
    const std::string page = definition.page;
    auto handler =
        Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                ICoreWebView2Controller*>::make([this, label, page,
                                                 done](HRESULT result,
                                                       ICoreWebView2Controller* controller) {
          done(attach_webview(label, page, result, controller));
          return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(hwnd, handler.get());
    if (FAILED(started)) {
      // WM_DESTROY is handled before this call returns, so the label is free again when done
      // reports the failure. If this was the last window, the program is also told to quit.
      DestroyWindow(hwnd);
      done(fail("The WebView2 view of the window \"" + label + "\" could not be created (" +
                hresult_text(started) + ")."));
    }
  }

  // Completes a window once WebView2 has answered. The window is looked up again by label because
  // the user may have closed it in the meantime, and failure from here on destroys it.
  Status attach_webview(const std::string& label, const std::string& page, HRESULT result,
                        ICoreWebView2Controller* created) {
    WebWindow* window = window_by_label(label);
    if (window == nullptr) return fail("The window \"" + label + "\" closed while it opened.");
    if (FAILED(result) || created == nullptr) {
      // This frees the object that window points to, through on_window_destroyed, so only the
      // label is used after it.
      DestroyWindow(window->hwnd);
      return fail("The WebView2 view of the window \"" + label + "\" could not be created (" +
                  hresult_text(FAILED(result) ? result : E_POINTER) + ").");
    }
    auto controller = ComRef<ICoreWebView2Controller>::share(created);
    ComRef<ICoreWebView2> webview;
    if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) {
      DestroyWindow(window->hwnd);
      return fail("The WebView2 view of the window \"" + label + "\" has no page.");
    }
    if (window->transparent) {
      // The background colour needs a newer interface than the base controller. Where it is
      // absent, the view keeps its default background.
      if (auto with_background = controller.as<ICoreWebView2Controller2>()) {
        with_background->put_DefaultBackgroundColor(Color{0, 0, 0, 0});
      }
    }
    RECT bounds;
    // The WM_SIZE messages sent so far found no controller, so the first size has to be set by
    // hand.
    GetClientRect(window->hwnd, &bounds);
    controller->put_Bounds(bounds);

    // The handlers and the script are registered before Navigate, because the first page load
    // already needs them. One token serves all the registrations, since no handler is ever removed
    // individually.
    EventRegistrationToken token;
    webview->add_WebMessageReceived(
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::
            make([this, label](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              on_page_message(label, args);
              return S_OK;
            }).get(),
        &token);
    // WebResourceRequested is raised only for addresses that match a filter, so without this line
    // serve would not be called.
    const std::wstring filter = to_wide(std::string(kAppOrigin) + "/*");
    webview->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
    webview->add_WebResourceRequested(
        Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2WebResourceRequestedEventArgs*>::
            make([this, label](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              serve(label, args);
              return S_OK;
            }).get(),
        &token);
    webview->add_NavigationStarting(
        Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationStartingEventArgs*>::
            make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              // The window shows the embedded page and nothing else.
              LPWSTR uri = nullptr;
              if (SUCCEEDED(args->get_Uri(&uri)) && !is_app_origin_uri(take_co_string(uri))) {
                args->put_Cancel(TRUE);
              }
              return S_OK;
            }).get(),
        &token);
    // The registration finishes asynchronously, and a failure is only logged. The text has to be
    // the one that policy_for hashes for the same label.
    webview->AddScriptToExecuteOnDocumentCreated(
        to_wide(bridge_script(label)).c_str(),
        Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                LPCWSTR>::make([label](HRESULT added, LPCWSTR) {
          if (FAILED(added)) log_line("the bridge of \"" + label + "\" was not installed");
          return S_OK;
        }).get());
    const std::wstring url = to_wide(std::string(kAppOrigin) + "/" + page);
    webview->Navigate(url.c_str());
    {
      // Until these are set, events for this window are dropped, and window_proc leaves the view
      // alone on size, move and focus messages. The lock is needed because other threads read the
      // map's windows.
      std::lock_guard lock(mutex_);
      window->controller = controller;
      window->webview = webview;
    }
    return {};
  }

  // --- The page channel ----------------------------------------------------------------------

  void post_to_pages(std::optional<std::string> label, std::string text) {
    auto send = [this, label = std::move(label), text = std::move(text)] {
      std::vector<ComRef<ICoreWebView2>> pages;
      {
        std::lock_guard lock(mutex_);
        for (const auto& [window_label, window] : windows_) {
          if (label && *label != window_label) continue;
          if (window->webview) pages.push_back(window->webview);
        }
      }
      const std::wstring message = to_wide(text);
      for (const auto& page : pages) page->PostWebMessageAsString(message.c_str());
    };
    if (dispatcher_->on_ui_thread()) {
      send();
    } else {
      dispatcher_->post(std::move(send));
    }
  }

  // Checks the sender's origin before it reads the text, then sorts the parsed message. A dropped
  // message is only logged, while a bad request carries an id and gets an error reply. Commands go
  // to the hooks, and shell operations to run_page_shell_op.
  void on_page_message(const std::string& label, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source)) || !is_app_origin_uri(take_co_string(source))) {
      log_line("dropped a message from another origin");
      return;
    }
    LPWSTR raw = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&raw))) {
      log_line("dropped a message that is not text");
      return;
    }
    auto parsed = parse_page_message(take_co_string(raw));
    if (const auto* dropped = std::get_if<PageDropped>(&parsed)) {
      log_line("dropped a message from the window \"" + label + "\": " + dropped->reason);
    } else if (const auto* bad = std::get_if<PageBadRequest>(&parsed)) {
      post_to_page(label, reply_message(bad->id, Reply::error(bad->error)));
    } else if (auto* invoke = std::get_if<PageInvoke>(&parsed)) {
      auto responder = std::make_shared<PageResponder>(dispatcher_, this, label, invoke->id);
      // Copied because the next line moves the command away, and the error text below still needs
      // its name.
      const std::string name = invoke->command;
      CommandRequest command{std::move(invoke->command), std::move(invoke->args), responder, label};
      // False means that the hooks know no such command, so the error is sent here. Otherwise the
      // responder travels with the command and may answer later from any thread.
      if (!hooks_->invoke(*this, std::move(command))) {
        responder->respond(Reply::error(command_not_found_text(name)));
      }
    } else {
      run_page_shell_op(label, std::get<PageShellOp>(parsed));
    }
  }

  void run_page_shell_op(const std::string& label, const PageShellOp& request) {
    auto responder = std::make_shared<PageResponder>(dispatcher_, this, label, request.id);
    WebWindow* window = window_by_label(label);
    if (window == nullptr) return responder->respond(Reply::error(missing_window_text(label)));
    // The target lives on the stack and is valid only during the call to run_shell_op. The
    // callback shares ownership of the responder instead, so the answer itself may come after this
    // function has returned.
    WebWindowOps target(*window, *hot_keys_);
    run_shell_op(context_.grants, label, request.op, request.args, target,
                 [responder](Reply reply) { responder->respond(std::move(reply)); });
  }

  // The page's policy in the window `label`, naming the hash of that window's bridge script.
  static std::string policy_for(const std::string& label) {
    return add_script_sources(content_security_policy(kAppOrigin),
                              {bridge_hash_source(bridge_script(label))});
  }

  void serve(const std::string& label, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    LPWSTR raw_uri = nullptr;
    if (FAILED(args->get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(&raw_uri))) {
      return;
    }
    const std::string uri = take_co_string(raw_uri);
    if (!is_app_origin_uri(uri) || context_.assets == nullptr) return;
    // An empty result keeps the 404 values set below, with an empty body. For a file that is
    // found, the headers are joined by a line break without one at the end, and the policy is
    // added only where serve_page supplies one.
    const auto served = serve_page(*context_.assets, request_path(uri), policy_for(label));
    ComRef<IStream> body;
    int status = 404;
    std::string reason = "Not Found";
    std::string headers = "Content-Type: text/plain; charset=utf-8";
    if (served) {
      status = 200;
      reason = "OK";
      headers = "Content-Type: " + served->content_type;
      if (served->content_security_policy) {
        headers += "\r\nContent-Security-Policy: " + *served->content_security_policy;
      }
      // SHCreateMemStream copies the bytes, so the stream does not depend on served, and adopt
      // takes over the reference it returns.
      body = ComRef<IStream>::adopt(
          SHCreateMemStream(served->bytes.data(), static_cast<UINT>(served->bytes.size())));
    } else {
      body = ComRef<IStream>::adopt(SHCreateMemStream(nullptr, 0));
    }
    ComRef<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(
            environment_->CreateWebResourceResponse(body.get(), status, to_wide(reason).c_str(),
                                                    to_wide(headers).c_str(), response.put()))) {
      args->put_Response(response.get());
    }
  }

  // --- Window procedures
  // ---------------------------------------------------------------------------

  static LRESULT CALLBACK message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* shell = reinterpret_cast<WebViewShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (shell != nullptr) {
      switch (message) {
        case kRunTasks:
          if (shell->dispatcher_) shell->dispatcher_->run_pending();
          return 0;
        case WM_HOTKEY:
          if (shell->hot_keys_) shell->hot_keys_->on_hot_key(static_cast<int>(wparam));
          return 0;
        case WM_TIMER:
          if (wparam == HotKeys::kReleaseTimer && shell->hot_keys_)
            shell->hot_keys_->poll_releases();
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // Handles the messages of the page windows. The WebWindow comes from the window's user data and
  // the shell from the thread. Before WM_NCCREATE and after on_window_destroyed has cleared the
  // user data there is no WebWindow, and the message gets the default handling.
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    WebViewShell* shell = window != nullptr ? shell_of_thread() : nullptr;
    if (window == nullptr || shell == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_NCCALCSIZE:
        if (!window->decorations && wparam == TRUE) return 0;  // the whole window is the page
        break;
      case WM_SIZE:
        if (window->controller) {
          RECT bounds;
          GetClientRect(hwnd, &bounds);
          window->controller->put_Bounds(bounds);
        }
        return 0;
      case WM_MOVE:
        if (window->controller) window->controller->NotifyParentWindowPositionChanged();
        // The page is told the outer top-left corner in screen pixels. During creation the window
        // is not in the map yet, so post_to_page drops the event.
        if (!shell->ending_) {
          RECT rect;
          GetWindowRect(hwnd, &rect);
          shell->post_to_page(
              window->label, event_message("shell:moved", Json{{"x", rect.left}, {"y", rect.top}}));
        }
        return 0;
      case WM_SETFOCUS:
        // The keyboard focus lands on the host window first and has to be handed on before the
        // page can receive keys.
        if (window->controller) window->controller->MoveFocus(kMoveFocusProgrammatic);
        return 0;
      case WM_DPICHANGED: {
        // Windows proposes a rectangle that suits the new monitor's scale. Applying it brings a
        // WM_SIZE when the size changes, and that case resizes the web view.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        shell->on_window_destroyed(hwnd, window);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  void on_window_destroyed(HWND hwnd, WebWindow* window) {
    // Cleared first, so that messages arriving during the rest of the teardown no longer reach an
    // object about to be freed.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    const std::string label = window->label;
    if (window->controller) window->controller->Close();
    if (hot_keys_) hot_keys_->unregister_window(label);
    // Keeps the object alive until this function returns and lets it be freed outside the lock.
    std::unique_ptr<WebWindow> gone;
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(label);
      if (found != windows_.end()) {
        gone = std::move(found->second);
        windows_.erase(found);
      }
    }
    // The window has already left the map, so the hook sees the label as free and may open a
    // window under it. The count is taken afterwards, so a window opened by the hook keeps the
    // program running.
    if (hooks_ != nullptr) hooks_->window_event(*this, label, WindowEventKind::Destroyed);
    if (!ending_ && window_count() == 0) PostQuitMessage(exit_code_);
  }

  // The one shell of the window thread (window procedures have no other way to reach it).
  static WebViewShell*& shell_of_thread() {
    thread_local WebViewShell* shell = nullptr;
    return shell;
  }

 public:
  // Has to be called on the window thread before run. Otherwise window_proc finds no shell and
  // sends every message to the default handling, and destroyed windows would stay in windows_.
  void bind_to_thread() { shell_of_thread() = this; }

 private:
  AppContext context_;
  ComRef<ICoreWebView2Environment> environment_;
  HWND message_window_ = nullptr;
  std::shared_ptr<UiDispatcher> dispatcher_;
  // Borrowed from the caller of run, and cleared once the exit hook has returned.
  ShellHooks* hooks_ = nullptr;
  // Set on the window thread when the message loop has ended.
  bool ending_ = false;
  int exit_code_ = 0;
  std::mutex mutex_;  // guards windows_ (read from any thread, changed on the window thread)
  // The map holds pointers because each window's user data refers to its WebWindow, whose address
  // must not change. std::less<> allows lookups by string_view without building a string.
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::optional<HotKeys> hot_keys_;  // window thread only
};

void PageResponder::respond(Reply reply) {
  // The exchange lets exactly one answer through, even when two threads respond at the same time;
  // later ones are ignored.
  if (answered_.exchange(true)) return;
  // The reply becomes text on the calling thread, so the task holds only strings and the shell
  // pointer. If the window has closed by the time it runs, post_to_page finds no label and drops
  // the text.
  auto send = [shell = shell_, label = label_, text = reply_message(id_, reply)] {
    shell->post_to_page(label, text);
  };
  if (dispatcher_->on_ui_thread()) {
    send();
  } else {
    dispatcher_->post(std::move(send));  // dropped when the program has closed its windows
  }
}

// Lets a caller own the application through a unique_ptr while the shell itself is shared, and
// keeps the shell alive for as long as run needs it.
class Runner final : public ShellApplication {
 public:
  explicit Runner(std::shared_ptr<Win32Shell> shell) : shell_(std::move(shell)) {}
  int run(ShellHooks& hooks) override { return shell_->run(hooks); }

 private:
  std::shared_ptr<Win32Shell> shell_;
};

// WebView2 keeps its browser profile here. Without a data folder for the program, the profile goes
// under the temporary folder.
std::filesystem::path user_data_folder() {
  if (auto folder = quillomead_data_dir(process_env())) return *folder / "WebView2";
  return temp_dir(process_env()) / "Quillomead" / "WebView2";
}

}  // namespace

// Has to be called on the thread that will later call run, because the COM apartment, the message
// window, the dispatcher's thread id and the thread binding all belong to the calling thread. The
// first step that fails ends the start, and its error is returned.
Result<std::shared_ptr<Win32Shell>> build_win32_shell(AppContext context) {
  using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Looked up at run time because older Windows versions lack the function; the program then
  // starts without it. It comes before any window is created, since awareness has to be settled by
  // then.
  if (const auto set_awareness = proc_address<SetAwareness>(GetModuleHandleW(L"user32.dll"),
                                                            "SetProcessDpiAwarenessContext")) {
    set_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means that COM is already running on this thread in another mode, and the
  // start continues.
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    return fail("COM could not be started on the main thread (" + hresult_text(com) + ").");
  }
  auto create = load_webview2_loader(program_folder());
  if (!create.ok()) return create.error();
  auto environment = create_webview2_environment(create.value(), user_data_folder());
  if (!environment.ok()) return environment.error();
  auto shell = std::make_shared<WebViewShell>(std::move(context), std::move(environment).value());
  const Status started = shell->start();
  if (!started.ok()) return started.error();
  shell->bind_to_thread();
  return std::shared_ptr<Win32Shell>(std::move(shell));
}

std::unique_ptr<ShellApplication> shell_runner(std::shared_ptr<Win32Shell> shell) {
  return std::make_unique<Runner>(std::move(shell));
}

}  // namespace qm::win32
