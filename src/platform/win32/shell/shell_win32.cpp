/*
 * Builds the Windows shell and gives the shared core its backend. Startup sets DPI awareness,
 * enters the COM apartment, loads WebView2, registers the window class and creates the task queue;
 * a failure in any but the first ends the build with its error. The backend then sends hotkey and
 * timer messages from the queue's window to the hotkeys, and opens windows by creating the native
 * window first and waiting for its WebView2 view. All of this belongs to one thread, whose message
 * loop drives it.
 */
#include "platform/win32/shell/shell_win32.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "page_host/shell_core.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/win32/shell/hotkeys_win32.h"
#include "platform/win32/shell/main_thread_queue.h"
#include "platform/win32/shell/page_scheme.h"
#include "platform/win32/shell/shell_log.h"
#include "platform/win32/shell/shell_window_win32.h"
#include "platform/win32/shell/webview2_loader.h"
#include "platform/win32/shell/webview_bridge.h"
#include "platform/win32/system/com.h"
#include "platform/win32/system/proc_address.h"
#include "platform/win32/system/wide.h"

namespace qm::win32 {
namespace {

using namespace webview2;

// The timeout text in wait_for_view says 60 seconds, so the two must change together.
constexpr DWORD kControllerWaitMillis = 60'000;

// The Windows share of the shell: the window loop and the queue to it, WebView2 views, hotkeys.
class Win32Backend final : public ShellBackend {
 public:
  Win32Backend(ShellEvents& events, const AssetTable& assets,
               ComRef<ICoreWebView2Environment> environment, std::unique_ptr<MainThreadQueue> queue)
      : events_(events),
        assets_(assets),
        environment_(std::move(environment)),
        queue_(std::move(queue)),
        hotkeys_(queue_->window(),
                 [&events](std::uint64_t window_id, const std::string& hotkey, bool pressed) {
                   events.hotkey_event(window_id, hotkey, pressed);
                 }) {
    queue_->set_message_handler([this](UINT message, WPARAM wparam) {
      if (message == WM_HOTKEY) {
        hotkeys_.on_hotkey(static_cast<int>(wparam));
      } else if (message == WM_TIMER && wparam == Hotkeys::kReleaseTimer) {
        hotkeys_.poll_releases();
      }
    });
  }
  // The handler captures `this` and uses hotkeys_, which is destroyed before queue_. Removing it
  // here keeps a late message from reaching members that are gone.
  ~Win32Backend() override { queue_->set_message_handler(nullptr); }

  bool on_main_thread() const override { return queue_->on_main_thread(); }
  bool post(std::function<void()> task) override { return queue_->post(std::move(task)); }
  void end_run() override { queue_->close(); }
  HotkeyRegistry& hotkeys() override { return hotkeys_; }
  Result<std::unique_ptr<HostWindow>> open_window(std::uint64_t id,
                                                  const WindowDefinition& definition) override;
  std::vector<Monitor> monitors() override { return all_monitors(); }
  void run_loop() override {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; the loop ends on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void quit_loop() override { PostQuitMessage(0); }
  void log(std::string_view text) override { log_shell(text); }

 private:
  // Runs this thread's messages until the view of `opening` is ready or has failed.
  static Status wait_for_view(const WindowOpening& opening);

  ShellEvents& events_;
  const AssetTable& assets_;
  ComRef<ICoreWebView2Environment> environment_;
  // Must stay above hotkeys_: the hotkeys are registered on this queue's window, so it has to
  // exist before them and outlive them, as they are unregistered in their destructor.
  std::unique_ptr<MainThreadQueue> queue_;
  Hotkeys hotkeys_;  // main thread only
};

Result<std::unique_ptr<HostWindow>> Win32Backend::open_window(std::uint64_t id,
                                                              const WindowDefinition& definition) {
  auto window =
      std::make_unique<WebWindow>(id, definition.label, window_look(definition), events_, hotkeys_);
  // The native window comes first because the WebView2 controller is created as a child of its
  // handle.
  const Status created = window->create_native(definition);
  if (!created.ok()) return created.error();

  // Shared with the completion handler, which may still run after this function has returned on a
  // timeout or a quit.
  auto opening = std::make_shared<WindowOpening>();
  opening->label = definition.label;
  opening->window = window.get();
  PageWiring wiring{
      std::string(kAppOrigin) + "/" + definition.page, bridge_script(definition.label),
      [this, label = definition.label](ICoreWebView2WebResourceRequestedEventArgs& args) {
        serve_page_request(assets_, label, *environment_.get(), args);
      }};
  const auto handler =
      Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
              ICoreWebView2Controller*>::make([opening, wiring](HRESULT result,
                                                                ICoreWebView2Controller* made) {
        take_controller(opening, result, made, wiring);
        return S_OK;
      });
  // This call only starts the work. The handler runs later, while this thread dispatches messages,
  // which is why wait_for_view has to pump them.
  const HRESULT started = environment_->CreateCoreWebView2Controller(window->hwnd(), handler.get());
  if (FAILED(started)) {
    return fail("The WebView2 view of the window \"" + definition.label +
                "\" could not be created (" + hresult_text(started) + ").");
  }
  const Status ready = wait_for_view(*opening);
  // From here on a controller that arrives late finds its window gone, and is closed.
  opening->window = nullptr;
  if (!ready.ok()) return ready.error();
  return std::unique_ptr<HostWindow>(std::move(window));
}

// The outcome is set by the completion handler during DispatchMessageW, so the loop alternates
// between sleeping until a message arrives and emptying the message queue. The deadline is fixed
// at the start, so a steady flow of messages does not extend it.
Status Win32Backend::wait_for_view(const WindowOpening& opening) {
  const ULONGLONG deadline = GetTickCount64() + kControllerWaitMillis;
  while (!opening.outcome.has_value()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      return fail("The WebView2 view of the window \"" + opening.label +
                  "\" did not start within 60 seconds.");
    }
    // Sleeps no longer than the time left: 45 seconds in, at most 15,000 ms. The check above keeps
    // the subtraction from wrapping below zero.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
    // The queue must be emptied before the next wait, because MsgWaitForMultipleObjects does not
    // wake for messages that an earlier PeekMessageW has already seen.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the main loop
        return fail(std::string(kShellClosingText));
      }
      TranslateMessage(&message);
      // Messages for other windows are dispatched too, so queued tasks and hotkey events can run
      // in the middle of open_window.
      DispatchMessageW(&message);
    }
  }
  return *opening.outcome;
}

// Prefers the program's data folder, then the temporary folder; the result is empty when neither
// is known.
std::filesystem::path user_data_folder() {
  if (auto folder = quillomead_data_dir(process_env())) return *folder / "WebView2";
  if (auto temp = temp_dir(process_env())) return *temp / "Quillomead" / "WebView2";
  return {};  // WebView2 chooses its own folder
}

}  // namespace

Result<std::unique_ptr<ShellApplication>> build_win32_shell(AppContext context) {
  if (context.assets == nullptr) return fail("The page files are missing.");
  using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Looked up at run time because older Windows versions lack the function; there the process
  // keeps its default awareness. It has to happen before the first window is created.
  if (const auto set_awareness = proc_address<SetAwareness>(GetModuleHandleW(L"user32.dll"),
                                                            "SetProcessDpiAwarenessContext")) {
    set_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
  // WebView2 needs a single-threaded apartment with a message loop on the thread that uses it, so
  // this precedes the environment.
  const Status apartment = enter_single_threaded_apartment();
  if (!apartment.ok()) return apartment.error();
  auto create = load_webview2_loader(program_folder().value_or(std::filesystem::path()));
  if (!create.ok()) return create.error();
  auto environment = create_webview2_environment(create.value(), user_data_folder());
  if (!environment.ok()) return environment.error();
  const Status registered = WebWindow::register_class();
  if (!registered.ok()) return registered.error();
  // The queue remembers the calling thread as the main thread, so it must be created on the one
  // that will run the loop.
  auto queue = MainThreadQueue::create();
  if (!queue.ok()) return queue.error();

  const AssetTable& assets = *context.assets;
  // The callback refers to locals and moves the environment and the queue out of them, so it is
  // good for one call, made before this function returns.
  return shell_application(ShellCore::create(
      std::move(context.grants), std::move(context.windows), [&](ShellEvents& events) {
        return std::make_unique<Win32Backend>(events, assets, std::move(environment).value(),
                                              std::move(queue).value());
      }));
}

}  // namespace qm::win32
