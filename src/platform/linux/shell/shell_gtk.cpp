/*
 * Builds the Linux shell and joins ShellCore to GTK. build_gtk_shell opens the display, makes one
 * WebKit context with the page scheme on it, and gives ShellCore a GtkBackend. Calls then run in
 * two directions: ShellBackend methods drive the main loop, the task queue, the windows and the
 * hotkeys, while ShellWindowEvents and the hotkey listener pass what happens in them to
 * ShellEvents. Display, context and scheme must be ready, in that order, before a window is
 * opened.
 */
#include "platform/linux/shell/shell_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app_config/content_security_policy.h"
#include "page_host/shell_core.h"
#include "platform/linux/shell/gobject_ref.h"
#include "platform/linux/shell/hotkeys_x11.h"
#include "platform/linux/shell/main_thread_queue.h"
#include "platform/linux/shell/monitors.h"
#include "platform/linux/shell/page_scheme.h"
#include "platform/linux/shell/shell_log.h"
#include "platform/linux/shell/shell_window_gtk.h"

namespace qm::gtk {
namespace {

// The GTK share of the shell: the GLib main loop and the queue to it, WebKitGTK windows, and
// system-wide hotkeys through X11 key grabs.
class GtkBackend final : public ShellBackend, public ShellWindowEvents {
 public:
  // Must run on the thread that will run the main loop, since queue_ records the constructing
  // thread as the main one.
  GtkBackend(ShellEvents& events, GObjectRef<WebKitWebContext> web_context)
      : events_(events),
        base_policy_(content_security_policy(kIpcOrigin)),
        web_context_(std::move(web_context)),
        loop_(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref),
        hotkeys_(gdk_display_get_default(),
                 [this](std::uint64_t owner, const std::string& text, bool pressed) {
                   events_.hotkey_event(owner, text, pressed);
                 }) {}

  ~GtkBackend() override {
    // Cleared before the members go, because the hotkey listener captures this and reaches events_
    // through it.
    hotkeys_.clear();
    queue_.close();
  }

  // ShellBackend
  bool on_main_thread() const override { return queue_.on_main_thread(); }
  bool post(std::function<void()> task) override { return queue_.post(std::move(task)); }
  void end_run() override {
    // Closing first makes later posts return false and drops the waiting tasks; then the backend's
    // reference to the context goes, so open_window must not be called after this.
    queue_.close();
    web_context_.reset();
  }
  Result<std::unique_ptr<HostWindow>> open_window(std::uint64_t id,
                                                  const WindowDefinition& definition) override {
    return std::unique_ptr<HostWindow>(
        std::make_unique<ShellWindow>(id, definition, web_context_.get(), base_policy_, *this));
  }
  std::vector<Monitor> monitors() override { return display_monitors(gdk_display_get_default()); }
  HotkeyRegistry& hotkeys() override { return hotkeys_; }
  void run_loop() override { g_main_loop_run(loop_.get()); }
  // Ends a loop that is running; a quit before run_loop has no effect on the run that follows.
  void quit_loop() override { g_main_loop_quit(loop_.get()); }
  void log(std::string_view text) override { log_shell(text); }

  // ShellWindowEvents
  void on_page_message(ShellWindow& window, std::string_view text) override {
    events_.page_message(window, text);
  }
  void on_window_moved(ShellWindow& window, PixelPoint position) override {
    events_.window_moved(window, position);
  }
  void on_window_destroyed(ShellWindow& window) override { events_.window_destroyed(window); }
  void on_page_process_ended(ShellWindow& window, std::string_view cause) override {
    events_.page_process_ended(window, cause, true);
  }
  void on_hotkey_op(ShellWindow& window, HotkeyOp op, const std::string& hotkey,
                    const ReplyCallback& answer) override {
    answer(hotkeys_.apply(op, window.id(), hotkey));
  }

 private:
  ShellEvents& events_;
  const std::string base_policy_;
  MainThreadQueue queue_;
  GObjectRef<WebKitWebContext> web_context_;
  std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop_;
  X11Hotkeys hotkeys_;  // main thread only
};

}  // namespace

GtkShellOptions gtk_shell_options(const Env& env) {
  GtkShellOptions options;
  // With a data folder D the web view's storage goes to D/WebView; with none, data_dir stays empty
  // and build_gtk_shell picks an ephemeral store.
  if (const auto folder = quillomead_data_dir(env)) options.data_dir = *folder / "WebView";
  return options;
}

Result<std::unique_ptr<ShellApplication>> build_gtk_shell(AppContext context,
                                                          GtkShellOptions options) {
  if (context.assets == nullptr) return fail("The page files are missing.");
  // The program's desktop facilities (window handles, typing) are those of X11.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("The desktop display could not be opened.");

  WebKitWebsiteDataManager* data = nullptr;
  if (options.data_dir) {
    const std::string storage = (*options.data_dir / "data").string();
    const std::string cache = (*options.data_dir / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", storage.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  auto web_context =
      GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
  // The context holds its own reference to the data manager.
  g_object_unref(data);

  // The function runs for each page request: it takes the policy stored on the view, or the base
  // policy for a view without one.
  register_page_scheme(web_context.get(), *context.assets, [](WebKitWebView* view) {
    return html_policy_of(view).value_or(content_security_policy(kIpcOrigin));
  });
  auto shell = ShellCore::create(
      std::move(context.grants), std::move(context.windows), [&web_context](ShellEvents& events) {
        return std::make_unique<GtkBackend>(events,
                                            GObjectRef<WebKitWebContext>::share(web_context.get()));
      });
  return shell_application(std::move(shell));
}

}  // namespace qm::gtk
