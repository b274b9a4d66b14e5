/*
 * Runs the program's windows in one GTK main loop and carries messages between their pages and the
 * program's hooks. build_gtk_shell opens the display and makes the web context the windows share;
 * run then opens the configured windows, calls setup, loops, and ends with the exit hook and the
 * teardown. Page text enters through on_page_message, which hands commands to the hooks and shell
 * operations to run_shell_op, and their replies return through a PageResponder. Window state
 * belongs to the main thread, so calls from other threads pass through the queue; the set of
 * labels has its own mutex.
 */
#include "platform/linux/shell/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app_config/content_security_policy.h"
#include "page_host/page_message.h"
#include "page_host/shell_ops.h"
#include "platform/linux/shell/gobject_ref.h"
#include "platform/linux/shell/main_thread_queue.h"
#include "platform/linux/shell/monitors.h"
#include "platform/linux/shell/page_scheme.h"
#include "platform/linux/shell/shell_log.h"
#include "platform/linux/shell/shell_window.h"
#include "platform/linux/shell/x11_shortcuts.h"

namespace qm {
namespace {

constexpr const char* kClosingText = "The program is closing.";

// Joins several lambdas into one callable, so that std::visit picks the arm by the message's type;
// a message type that no arm accepts does not compile.
template <class... Arms>
struct Overloaded : Arms... {
  using Arms::operator()...;
};
template <class... Arms>
Overloaded(Arms...) -> Overloaded<Arms...>;

class GtkShell;

// Answers one page request of one page of one window, from any thread, once.
class PageResponder final : public Responder {
 public:
  PageResponder(std::weak_ptr<GtkShell> shell, std::uint64_t window_id, std::uint64_t generation,
                std::uint64_t request_id)
      : shell_(std::move(shell)),
        window_id_(window_id),
        generation_(generation),
        request_id_(request_id) {}

  void respond(Reply reply) override;

 private:
  // Weak, so that a command still at work does not keep the shell alive.
  std::weak_ptr<GtkShell> shell_;
  const std::uint64_t window_id_;
  // The window's page generation when the request came in. deliver_reply compares it, so a reply
  // meant for an earlier page does not reach the one that replaced it.
  const std::uint64_t generation_;
  const std::uint64_t request_id_;
  std::atomic<bool> answered_{false};
};

class GtkShell final : public Shell,
                       public ShellWindowEvents,
                       public std::enable_shared_from_this<GtkShell> {
 public:
  // The default display must be open by now, because the shortcuts take it here; build_gtk_shell
  // sees to that with gtk_init_check.
  GtkShell(AppContext context, GObjectRef<WebKitWebContext> web_context)
      : context_(std::move(context)),
        base_policy_(content_security_policy(kIpcOrigin)),
        web_context_(std::move(web_context)),
        loop_(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref),
        shortcuts_(gdk_display_get_default(),
                   [this](std::uint64_t owner, const std::string& text, ShortcutState state) {
                     report_shortcut(owner, text, state);
                   }) {}

  ~GtkShell() override { tear_down(); }

  int run(ShellHooks& hooks);
  // The policy for HTML shown in `view`. Main thread.
  std::string policy_for(WebKitWebView* view) const;
  // Hands a reply to the page that asked, if it is still there. Any thread.
  void deliver_reply(std::uint64_t window_id, std::uint64_t generation, std::string text);

  // Shell
  void emit(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool has_window(std::string_view label) override;
  Status create_window(const WindowDefinition& definition) override;
  Status close_window(std::string_view label) override;
  Status set_always_on_top(std::string_view label, bool on) override;
  Result<std::uintptr_t> native_window_handle(std::string_view label) override;
  std::optional<Rect> outer_rect(std::string_view label) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::vector<Monitor> monitors() override;
  void exit(int code) override;

  // ShellWindowEvents
  void on_page_message(ShellWindow& window, std::string_view text) override;
  void on_window_moved(ShellWindow& window, PixelPoint position) override;
  void on_window_destroyed(ShellWindow& window) override;
  void on_shortcut_op(ShellWindow& window, ShortcutOp op, const std::string& shortcut,
                      const ReplyCallback& answer) override;

 private:
  // Runs `task` on the main thread: now when called there, else later (dropped once closing).
  void on_main_later(std::function<void()> task);
  // Runs `body` on the main thread and waits for it.
  template <class T>
  Result<T> on_main(std::function<Result<T>()> body);

  Status open_window(const WindowDefinition& definition);
  ShellWindow* find(std::string_view label) const;
  ShellWindow* find(std::uint64_t id) const;
  void quit(int code);
  void tear_down();
  std::shared_ptr<Responder> responder_for(const ShellWindow& window, std::uint64_t request_id);
  // A registered shortcut was pressed or let go: its window's page hears of it.
  void report_shortcut(std::uint64_t window_id, const std::string& text, ShortcutState state);

  AppContext context_;
  const std::string base_policy_;
  MainThreadQueue queue_;
  // Windows are built with the plain pointer from here, so tear_down destroys them before it lets
  // this reference go.
  GObjectRef<WebKitWebContext> web_context_;
  std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop_;

  // Main thread only.
  X11Shortcuts shortcuts_;
  // Keyed by id, as a label can be used again after its window closes. Ids count upwards, so a
  // late reply to the old window finds nothing, even if a new window has its label.
  std::map<std::uint64_t, std::unique_ptr<ShellWindow>> windows_;
  std::vector<std::unique_ptr<ShellWindow>> destroyed_windows_;  // dropped from the loop
  std::uint64_t next_window_id_ = 1;
  // Set while run is at work and null otherwise, also during teardown, so handlers test it before
  // use.
  ShellHooks* hooks_ = nullptr;
  bool running_ = false;
  bool quitting_ = false;
  int exit_code_ = 0;

  // The labels of the open windows, for callers on any thread.
  mutable std::mutex labels_mutex_;
  // std::less<> lets has_window look up a string_view without building a string.
  std::set<std::string, std::less<>> labels_;
};

void PageResponder::respond(Reply reply) {
  // The exchange lets one call through even when two threads answer at the same moment; later
  // replies are dropped.
  if (answered_.exchange(true)) return;
  if (auto shell = shell_.lock()) {
    shell->deliver_reply(window_id_, generation_, reply_message(request_id_, reply));
  }
}

template <class T>
Result<T> GtkShell::on_main(std::function<Result<T>()> body) {
  // An empty result means that the queue did not run the body, which becomes the closing error.
  // Because the caller waits, bodies may capture views and references to its arguments.
  auto result = queue_.call<Result<T>>(std::move(body));
  if (!result) return fail(kClosingText);
  return std::move(*result);
}

// A call on the main thread runs before this returns, so it can overtake tasks that other threads
// have queued. Tasks from other threads outlive the call that posted them and must own what they
// capture.
void GtkShell::on_main_later(std::function<void()> task) {
  if (queue_.on_main_thread()) {
    task();
  } else {
    queue_.post(std::move(task));
  }
}

// A window that cannot be opened ends the start: the error goes to stderr, windows already open
// are torn down, and neither setup nor the exit hook runs.
int GtkShell::run(ShellHooks& hooks) {
  hooks_ = &hooks;
  for (const auto& definition : context_.windows) {
    const Status opened = open_window(definition);
    if (!opened.ok()) {
      const std::string text = "error while creating the window \"" + definition.label +
                               "\": " + opened.error().message + "\n";
      std::fputs(text.c_str(), stderr);
      hooks_ = nullptr;
      tear_down();
      return kExitStartFailed;
    }
  }
  hooks.setup(*this);
  // The setup hook may already have asked to exit. The loop is then skipped, since a quit sent
  // before g_main_loop_run has no effect on it.
  if (!quitting_) {
    running_ = true;
    g_main_loop_run(loop_.get());
    running_ = false;
  }
  // Also set when the loop ended without quit, so that create_window called from the exit hook is
  // refused.
  quitting_ = true;
  // Callers on other threads get their answer at once from here on.
  queue_.close();
  hooks.exit(*this);
  hooks_ = nullptr;
  tear_down();
  return exit_code_;
}

// Called at the end of run and again by the destructor, so each step must bear being repeated on
// an empty shell.
void GtkShell::tear_down() {
  // The windows go without window events: the hooks have had their exit.
  shortcuts_.clear();
  windows_.clear();
  // Cleared here as well, because the task posted to do it may not run once the loop has ended.
  destroyed_windows_.clear();
  {
    std::lock_guard lock(labels_mutex_);
    labels_.clear();
  }
  queue_.close();
  web_context_.reset();
}

// Matches the view by pointer, as the page scheme knows the view and not the window; a view of no
// listed window gets the base policy.
std::string GtkShell::policy_for(WebKitWebView* view) const {
  for (const auto& [id, window] : windows_) {
    if (window->web_view() == view) return window->html_policy();
  }
  return base_policy_;
}

// The window is looked up when the task runs, not when it is queued, as it may close or load
// another page in between.
void GtkShell::deliver_reply(std::uint64_t window_id, std::uint64_t generation, std::string text) {
  on_main_later([this, window_id, generation, text = std::move(text)] {
    ShellWindow* window = find(window_id);
    if (window != nullptr && window->page_generation() == generation) window->deliver(text);
  });
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  // The message text is built on the calling thread, so the payload need not outlive the call.
  on_main_later([this, text = event_message(event, payload)] {
    for (const auto& [id, window] : windows_) window->deliver(text);
  });
}

Status GtkShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  // Tells the caller at once about an unknown label. The window may still close before the task
  // runs, so find is asked again there, and success does not promise delivery.
  if (!has_window(label)) return fail(missing_window_text(label));
  on_main_later([this, label = std::string(label), text = event_message(event, payload)] {
    if (ShellWindow* window = find(label)) window->deliver(text);
  });
  return {};
}

// Takes just the mutex, so other threads get an answer without waiting for the main loop.
bool GtkShell::has_window(std::string_view label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

Status GtkShell::create_window(const WindowDefinition& definition) {
  return on_main<void>([this, &definition]() -> Status {
    // quit may have been called while the queue still takes calls; no window is opened from then
    // on.
    if (quitting_) return fail(kClosingText);
    return open_window(definition);
  });
}

Status GtkShell::close_window(std::string_view label) {
  return on_main<void>([this, label]() -> Status {
    ShellWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    window->destroy();
    return {};
  });
}

Status GtkShell::set_always_on_top(std::string_view label, bool on) {
  return on_main<void>([this, label, on]() -> Status {
    ShellWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return window->set_switch(WindowSwitch::AlwaysOnTop, on);
  });
}

Result<std::uintptr_t> GtkShell::native_window_handle(std::string_view label) {
  return on_main<std::uintptr_t>([this, label]() -> Result<std::uintptr_t> {
    ShellWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return window->native_handle();
  });
}

std::optional<Rect> GtkShell::outer_rect(std::string_view label) {
  // A missing window and a closing program both come back as nullopt; the error text is lost here.
  auto rect = on_main<Rect>([this, label]() -> Result<Rect> {
    ShellWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return window->outer_rect();
  });
  return rect.ok() ? std::optional<Rect>(*rect) : std::nullopt;
}

std::optional<double> GtkShell::scale_factor(std::string_view label) {
  auto scale = on_main<double>([this, label]() -> Result<double> {
    ShellWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return window->scale_factor();
  });
  return scale.ok() ? std::optional<double>(*scale) : std::nullopt;
}

std::vector<Monitor> GtkShell::monitors() {
  auto all = on_main<std::vector<Monitor>>(
      []() -> Result<std::vector<Monitor>> { return display_monitors(gdk_display_get_default()); });
  return all.ok() ? *all : std::vector<Monitor>{};
}

void GtkShell::exit(int code) {
  on_main_later([this, code] { quit(code); });
}

Status GtkShell::open_window(const WindowDefinition& definition) {
  if (definition.label.empty()) return fail("A window needs a label.");
  // Labels must be unique among open windows, because find returns the first match. The label is
  // entered after the window is built, and on_window_destroyed takes it out, which frees it for
  // use again.
  if (has_window(definition.label)) {
    return fail("A window labelled \"" + definition.label + "\" already exists.");
  }
  const std::uint64_t id = next_window_id_++;
  auto window =
      std::make_unique<ShellWindow>(id, definition, web_context_.get(), base_policy_, *this);
  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(definition.label);
  }
  windows_.emplace(id, std::move(window));
  return {};
}

// A window that is no longer alive counts as missing even while it is still in the map.
ShellWindow* GtkShell::find(std::string_view label) const {
  for (const auto& [id, window] : windows_) {
    if (window->label() == label && window->alive()) return window.get();
  }
  return nullptr;
}

ShellWindow* GtkShell::find(std::uint64_t id) const {
  const auto found = windows_.find(id);
  return found != windows_.end() && found->second->alive() ? found->second.get() : nullptr;
}

void GtkShell::quit(int code) {
  // The first exit code wins: after exit(3), the quit(0) that follows the closing of the last
  // window leaves the code at 3.
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  if (running_) g_main_loop_quit(loop_.get());
}

std::shared_ptr<Responder> GtkShell::responder_for(const ShellWindow& window,
                                                   std::uint64_t request_id) {
  return std::make_shared<PageResponder>(weak_from_this(), window.id(), window.page_generation(),
                                         request_id);
}

// Runs one message from a page. Text that cannot be used is logged, a bad request with an id gets
// an error reply at once, and commands and shell operations get a responder that may answer later.
void GtkShell::on_page_message(ShellWindow& window, std::string_view text) {
  auto message = parse_page_message(text);
  std::visit(Overloaded{
                 [&](PageDropped& dropped) {
                   log_shell("dropped a message from the window \"" + window.label() +
                             "\": " + dropped.reason);
                 },
                 [&](PageBadRequest& bad) {
                   window.deliver(reply_message(bad.id, Reply::error(std::move(bad.error))));
                 },
                 [&](PageInvoke& invoke) {
                   auto responder = responder_for(window, invoke.id);
                   // Copied before the request takes the name by move, because the error below
                   // still needs it.
                   const std::string command = invoke.command;
                   CommandRequest request{std::move(invoke.command), std::move(invoke.args),
                                          responder, window.label()};
                   // False from the hooks means that no command has this name. The request shares
                   // the responder, so it can still be answered here; had the hooks answered
                   // already, this reply would be dropped.
                   if (hooks_ == nullptr || !hooks_->invoke(*this, std::move(request))) {
                     responder->respond(Reply::error(command_not_found_text(command)));
                   }
                 },
                 [&](PageShellOp& op) {
                   auto responder = responder_for(window, op.id);
                   run_shell_op(context_.grants, window.label(), op.op, op.args, window,
                                [responder](Reply reply) { responder->respond(std::move(reply)); });
                 },
             },
             message);
}

void GtkShell::on_window_moved(ShellWindow& window, PixelPoint position) {
  window.deliver(event_message("shell:moved", Json{{"x", position.x}, {"y", position.y}}));
}

void GtkShell::on_shortcut_op(ShellWindow& window, ShortcutOp op, const std::string& shortcut,
                              const ReplyCallback& answer) {
  switch (op) {
    case ShortcutOp::Register: {
      // The window's id is kept as the shortcut's owner: report_shortcut gets it back to find the
      // page, and on_window_destroyed uses it to release the window's shortcuts.
      const Status registered = shortcuts_.register_shortcut(window.id(), shortcut);
      answer(registered.ok() ? Reply::value(nullptr) : Reply::error(registered.error().message));
      return;
    }
    case ShortcutOp::Unregister:
      shortcuts_.unregister(shortcut);
      break;
    case ShortcutOp::IsRegistered:
      answer(Reply::value(shortcuts_.is_registered(shortcut)));
      return;
    case ShortcutOp::UnregisterAll:
      shortcuts_.unregister_all(window.id());
      break;
  }
  // Reached by the two unregister operations, which have no result and answer null; the others
  // have answered and returned above.
  answer(Reply::value(nullptr));
}

void GtkShell::report_shortcut(std::uint64_t window_id, const std::string& text,
                               ShortcutState state) {
  ShellWindow* window = find(window_id);
  if (window == nullptr) return;
  const char* name = state == ShortcutState::Pressed ? "Pressed" : "Released";
  window->deliver(event_message("shortcut", Json{{"shortcut", text}, {"state", name}}));
}

// Takes the window out of the shortcuts, the labels and the map before the hook hears of it, so
// the hook already sees it gone and may open another with the same label.
void GtkShell::on_window_destroyed(ShellWindow& window) {
  shortcuts_.unregister_all(window.id());
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(window.label());
  }
  const std::string label = window.label();
  auto node = windows_.extract(window.id());
  if (!node.empty()) {
    // The window may be in the middle of one of its own handlers: drop it from the loop.
    destroyed_windows_.push_back(std::move(node.mapped()));
    queue_.post([this] { destroyed_windows_.clear(); });
  }
  if (hooks_ != nullptr) hooks_->window_event(*this, label, WindowEventKind::Destroyed);
  // Tested after the hook: a window that the hook opened keeps the program running, otherwise the
  // last one to close ends it with code 0.
  if (windows_.empty()) quit(0);
}

// Keeps every shell that has run until the process ends: tasks may still hold its handle.
void keep_for_process_life(std::shared_ptr<GtkShell> shell) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<GtkShell>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::move(shell));
}

class GtkShellApplication final : public ShellApplication {
 public:
  explicit GtkShellApplication(std::shared_ptr<GtkShell> shell) : shell_(std::move(shell)) {}

  int run(ShellHooks& hooks) override {
    const int code = shell_->run(hooks);
    // Moves the shell out of this object, so run can be called once. Tasks in the queue hold a
    // plain pointer to the shell, which therefore has to outlive them.
    keep_for_process_life(std::move(shell_));
    return code;
  }

 private:
  std::shared_ptr<GtkShell> shell_;
};

}  // namespace

GtkShellOptions gtk_shell_options(const Env& env) {
  GtkShellOptions options;
  if (const auto folder = quillomead_data_dir(env)) options.data_dir = *folder / "WebView";
  return options;
}

Result<std::unique_ptr<ShellApplication>> build_gtk_shell(AppContext context,
                                                          GtkShellOptions options) {
  if (context.assets == nullptr) return fail("The page files are missing.");
  // The program's desktop facilities (window handles, typing) are those of X11.
  gdk_set_allowed_backends("x11");
  // Has to follow the choice of backend, which counts only before the display is opened, and
  // precede the WebKit objects and the shell, which need GTK started.
  if (!gtk_init_check(nullptr, nullptr)) return fail("The desktop display could not be opened.");

  WebKitWebsiteDataManager* data = nullptr;
  if (options.data_dir) {
    const std::string storage = (*options.data_dir / "data").string();
    const std::string cache = (*options.data_dir / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", storage.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  } else {
    // Without a data folder the pages' storage lives in memory and ends with the program.
    data = webkit_website_data_manager_new_ephemeral();
  }
  auto web_context =
      GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
  // The web context holds its own reference to the manager, so the one from its creation is given
  // back.
  g_object_unref(data);

  // Taken before the context is moved into the shell; it refers to the table itself, which the
  // move leaves in place.
  const AssetTable& assets = *context.assets;
  auto shell = std::make_shared<GtkShell>(std::move(context),
                                          GObjectRef<WebKitWebContext>::share(web_context.get()));
  register_page_scheme(
      web_context.get(), assets, [weak = std::weak_ptr<GtkShell>(shell)](WebKitWebView* view) {
        const auto shell = weak.lock();
        return shell ? shell->policy_for(view) : content_security_policy(kIpcOrigin);
      });
  return std::unique_ptr<ShellApplication>(std::make_unique<GtkShellApplication>(std::move(shell)));
}

}  // namespace qm
