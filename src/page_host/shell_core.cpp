/*
 * Runs the windows on one main thread and carries messages between their pages and the hooks. A
 * page's text is parsed in page_message() and goes to the hooks or to a shell operation; the
 * answer returns through a PageResponder to the page that asked. Calls from other threads are
 * posted to the backend, and those that need a result wait for it. The open windows are looked up
 * without a lock on the main thread, while the labels have a mutex of their own. Ending has two
 * stages: quitting_ stops new windows and reloads, ended_ silences the windows' own callbacks.
 */
#include "page_host/shell_core.h"

#include <atomic>
#include <future>
#include <optional>
#include <variant>

#include "page_host/page_message.h"

namespace qm {
namespace {

// Joins several lambdas into one callable for std::visit, which does not compile unless every
// alternative of the variant has an arm.
template <class... Arms>
struct Overloaded : Arms... {
  using Arms::operator()...;
};
template <class... Arms>
Overloaded(Arms...) -> Overloaded<Arms...>;

// Answers one request of one page of one window, from any thread, once.
class PageResponder final : public Responder {
 public:
  // Holds the core weakly, so a request that is never answered does not keep it alive. The page
  // generation is noted now, to tell this page from one loaded later in the same window.
  PageResponder(std::weak_ptr<ShellCore> core, std::uint64_t window_id, std::uint64_t generation,
                std::uint64_t request_id)
      : core_(std::move(core)),
        window_id_(window_id),
        generation_(generation),
        request_id_(request_id) {}

  // The exchange lets exactly one caller through, even when two threads answer at once. If the
  // core is gone, the reply is discarded.
  void respond(Reply reply) override {
    if (answered_.exchange(true)) return;
    if (auto core = core_.lock()) {
      std::string text;
      {
        // Raw bytes are let go as soon as their message is made.
        const Reply taken = std::move(reply);
        // The text is made on the answering thread, before the step to the main thread.
        text = reply_message(request_id_, taken);
      }
      core->deliver_reply(window_id_, generation_, std::move(text));
    }
  }

 private:
  std::weak_ptr<ShellCore> core_;
  const std::uint64_t window_id_;
  const std::uint64_t generation_;
  const std::uint64_t request_id_;
  std::atomic<bool> answered_{false};
};

Status closing() {
  return fail(std::string(kShellClosingText));
}

// Keeps every core that has run until the process ends.
void keep_for_process_life(std::shared_ptr<ShellCore> core) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<ShellCore>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::move(core));
}

class CoreApplication final : public ShellApplication {
 public:
  explicit CoreApplication(std::shared_ptr<ShellCore> core) : core_(std::move(core)) {}

  // Can be called once only, since core_ is empty afterwards. The core is kept because tasks
  // posted to the main thread hold it by a plain pointer.
  Result<int> run(ShellHooks& hooks) override {
    auto code = core_->run(hooks);
    keep_for_process_life(std::move(core_));
    return code;
  }

 private:
  std::shared_ptr<ShellCore> core_;
};

}  // namespace

// A press of "Ctrl+K" makes an event named "shortcut" with the payload
// {"shortcut":"Ctrl+K","state":"Pressed"}.
std::string hotkey_event_message(std::string_view hotkey, bool pressed) {
  return event_message("shortcut",
                       Json{{"shortcut", hotkey}, {"state", pressed ? "Pressed" : "Released"}});
}

// Built in two steps because the backend needs a reference to a finished core. The core must be
// owned by a shared_ptr, or weak_from_this() would give its responders nothing to lock.
std::shared_ptr<ShellCore> ShellCore::create(CommandGrants grants,
                                             std::vector<WindowDefinition> windows,
                                             const BackendFactory& make_backend,
                                             const Clock& clock) {
  auto core = std::make_shared<ShellCore>(std::move(grants), std::move(windows), clock);
  core->backend_ = make_backend(*core);
  return core;
}

ShellCore::ShellCore(CommandGrants grants, std::vector<WindowDefinition> windows,
                     const Clock& clock)
    : grants_(std::move(grants)), configured_(std::move(windows)), clock_(clock) {}

// The backend is still null if the factory threw, and tear_down() needs one.
ShellCore::~ShellCore() {
  if (backend_) tear_down();
}

template <class T>
Result<T> ShellCore::on_main(std::function<Result<T>()> body) {
  // On the main thread the body must run directly: posting it and waiting would block the very
  // thread that has to run it.
  if (backend_->on_main_thread()) return body();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto result = promise->get_future();
  if (!backend_->post([promise, body = std::move(body)] { promise->set_value(body()); })) {
    return closing().error();
  }
  try {
    return result.get();
  } catch (const std::future_error&) {
    return closing().error();  // dropped by end_run(): the promise went unfulfilled
  }
}

// Looks the window up on the main thread in the same task that uses it, so it cannot be removed in
// between by another task. Capturing the label and the body by reference works because on_main()
// waits for the result.
template <class T>
Result<T> ShellCore::on_window(std::string_view label, std::function<Result<T>(HostWindow&)> body) {
  return on_main<T>([this, label, &body]() -> Result<T> {
    HostWindow* window = find(label);
    if (window == nullptr) return fail(missing_window_text(label));
    return body(*window);
  });
}

// Does not wait, so a task must own its data rather than refer to the caller's. On the main thread
// it runs before this returns; elsewhere a task the backend refuses is lost without a word.
void ShellCore::on_main_later(std::function<void()> task) {
  if (backend_->on_main_thread()) {
    task();
  } else {
    backend_->post(std::move(task));
  }
}

// If a configured window fails to open, the windows opened before it are dropped and neither the
// setup nor the exit hook is called.
Result<int> ShellCore::run(ShellHooks& hooks) {
  hooks_ = &hooks;
  for (const auto& definition : configured_) {
    const Status opened = open_window(definition);
    if (!opened.ok()) {
      hooks_ = nullptr;
      tear_down();
      return opened.error();
    }
  }
  hooks.setup(*this);
  if (windows_.empty()) quit(0);
  // Quitting during setup, or having no windows after it, skips the loop altogether; quit() does
  // not call quit_loop() before running_ is set.
  if (!quitting_) {
    running_ = true;
    backend_->run_loop();
    running_ = false;
  }
  quitting_ = true;
  // Callers on other threads get their answer at once from here on.
  end_backend_run();
  // The windows still exist during the exit hook, so it can ask about them, but create_window() is
  // already refused.
  hooks.exit(*this);
  hooks_ = nullptr;
  tear_down();
  // A failure goes before the exit code: a page that cannot be loaded again sets both.
  if (failure_) return *failure_;
  return exit_code_;
}

// A full run comes through here twice, once before the exit hook and once from tear_down(), so the
// backend's end_run() has to bear a repeated call.
void ShellCore::end_backend_run() {
  backend_->end_run();
  backend_->hotkeys().clear();
}

void ShellCore::tear_down() {
  // The windows go without window events: the hooks have had their exit.
  ended_ = true;
  end_backend_run();
  // With ended_ set, a window that reports its own destruction from here is ignored; otherwise
  // window_destroyed() would change the map while it is being cleared.
  windows_.clear();
  destroyed_.clear();
  restarts_.clear();
  std::lock_guard lock(labels_mutex_);
  labels_.clear();
}

// The window and its generation are checked at delivery, not when the reply is made. A reply for
// generation 3 is dropped if the window has moved on to generation 4, where the same request id
// may belong to another request.
void ShellCore::deliver_reply(std::uint64_t window_id, std::uint64_t generation, std::string text) {
  on_main_later([this, window_id, generation, text = std::move(text)] {
    HostWindow* window = find(window_id);
    if (window != nullptr && window->page_generation() == generation) window->deliver(text);
  });
}

// The message is written once, on the calling thread, so the payload need not outlive the call.
void ShellCore::emit(std::string_view event, const Json& payload) {
  on_main_later([this, text = event_message(event, payload)] {
    for (const auto& [id, window] : windows_) window->deliver(text);
  });
}

// Success means that the label was known at the time of the call. If the window goes before the
// task runs, the event is dropped.
Status ShellCore::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (!has_window(label)) return fail(missing_window_text(label));
  on_main_later([this, label = std::string(label), text = event_message(event, payload)] {
    if (HostWindow* window = find(label)) window->deliver(text);
  });
  return {};
}

// A label counts from the moment its window starts opening, a little before find() can see the
// window.
bool ShellCore::has_window(std::string_view label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

Status ShellCore::create_window(const WindowDefinition& definition) {
  return on_main<void>([this, &definition]() -> Status {
    if (quitting_) return closing();
    return open_window(definition);
  });
}

Status ShellCore::close_window(std::string_view label) {
  return on_window<void>(label, [](HostWindow& window) -> Status {
    window.close();
    return {};
  });
}

Status ShellCore::set_always_on_top(std::string_view label, bool on) {
  return on_window<void>(
      label, [on](HostWindow& window) { return window.set_switch(WindowSwitch::AlwaysOnTop, on); });
}

Result<WindowHandle> ShellCore::native_window_handle(std::string_view label) {
  return on_window<WindowHandle>(label, [](HostWindow& window) { return window.native_handle(); });
}

// nullopt stands for every failure alike: no such window, or a shell that is closing.
std::optional<Rect> ShellCore::outer_rect(std::string_view label) {
  auto rect = on_window<Rect>(
      label, [](HostWindow& window) -> Result<Rect> { return window.outer_rect(); });
  return rect.ok() ? std::optional<Rect>(*rect) : std::nullopt;
}

std::optional<double> ShellCore::scale_factor(std::string_view label) {
  auto scale = on_window<double>(
      label, [](HostWindow& window) -> Result<double> { return window.scale_factor(); });
  return scale.ok() ? std::optional<double>(*scale) : std::nullopt;
}

std::vector<Monitor> ShellCore::monitors() {
  auto all = on_main<std::vector<Monitor>>(
      [this]() -> Result<std::vector<Monitor>> { return backend_->monitors(); });
  return all.ok() ? *all : std::vector<Monitor>{};
}

void ShellCore::exit(int code) {
  on_main_later([this, code] { quit(code); });
}

Status ShellCore::open_window(const WindowDefinition& definition) {
  if (definition.label.empty()) return fail("A window needs a label.");
  {
    std::lock_guard lock(labels_mutex_);
    // The label is taken before the backend opens the window, so a second request for it fails
    // even while the first is still opening. Each failure below gives it back.
    if (!labels_.insert(definition.label).second) {
      return fail("A window labelled \"" + definition.label + "\" already exists.");
    }
  }
  const std::uint64_t id = next_window_id_++;
  auto opened = backend_->open_window(id, definition);
  // The core may have been torn down while the backend was opening the window; the new window is
  // then dropped instead of stored.
  if (!opened.ok() || ended_) {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(definition.label);
    return opened.ok() ? closing() : Status(opened.error());
  }
  // Until this line id_of() answers 0 for the window, so its messages and moves are ignored while
  // it opens.
  windows_.emplace(id, std::move(opened).value());
  return {};
}

HostWindow* ShellCore::find(std::string_view label) const {
  for (const auto& [id, window] : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

HostWindow* ShellCore::find(std::uint64_t id) const {
  const auto found = windows_.find(id);
  return found != windows_.end() ? found->second.get() : nullptr;
}

// Compares addresses, and 0 means that the window is not among the open ones. No real window may
// therefore get the id 0.
std::uint64_t ShellCore::id_of(const HostWindow& window) const {
  for (const auto& [id, open] : windows_) {
    if (open.get() == &window) return id;
  }
  return 0;
}

// The first call decides: after exit(3), the quit(0) that follows the last window leaves the code
// at 3.
void ShellCore::quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  if (running_) backend_->quit_loop();
}

std::shared_ptr<Responder> ShellCore::responder_for(const HostWindow& window,
                                                    std::uint64_t request_id) {
  return std::make_shared<PageResponder>(weak_from_this(), id_of(window), window.page_generation(),
                                         request_id);
}

void ShellCore::page_message(HostWindow& window, std::string_view text) {
  if (id_of(window) == 0) return;  // still opening, or already gone
  auto message = parse_page_message(text);
  std::visit(Overloaded{
                 [&](PageDropped& dropped) {
                   backend_->log("dropped a message from the window \"" + window.label() +
                                 "\": " + dropped.reason);
                 },
                 [&](PageBadRequest& bad) {
                   window.deliver(reply_message(bad.id, Reply::error(std::move(bad.error))));
                 },
                 [&](PageInvoke& invoke) {
                   // The responder is shared with the request, so it is still at hand when the
                   // hooks decline the command. If they have answered already, the second answer
                   // is ignored.
                   auto responder = responder_for(window, invoke.id);
                   // Copied first, because the request takes the command and the error sentence
                   // needs it afterwards.
                   const std::string command = invoke.command;
                   CommandRequest request{std::move(invoke.command), std::move(invoke.args),
                                          responder, window.label()};
                   if (hooks_ == nullptr || !hooks_->invoke(*this, std::move(request))) {
                     responder->respond(Reply::error(command_not_found_text(command)));
                   }
                 },
                 [&](PageShellOp& op) {
                   auto responder = responder_for(window, op.id);
                   run_shell_op(grants_, window.label(), op.op, op.args, window,
                                [responder](Reply reply) { responder->respond(std::move(reply)); });
                 },
             },
             message);
}

void ShellCore::window_moved(HostWindow& window, PixelPoint outer_position) {
  if (ended_ || id_of(window) == 0) return;
  window.deliver(
      event_message("shell:moved", Json{{"x", outer_position.x}, {"y", outer_position.y}}));
}

// A press or release for a window that is gone by now is dropped.
void ShellCore::hotkey_event(std::uint64_t window_id, std::string_view hotkey, bool pressed) {
  if (HostWindow* window = find(window_id)) {
    window->deliver(hotkey_event_message(hotkey, pressed));
  }
}

// The label is freed and the window taken out of the map before the hook hears of it, so the hook
// can open a new window under the same label. The map is tested for emptiness only after that, and
// such a window keeps the run going.
void ShellCore::window_destroyed(HostWindow& window) {
  if (ended_) return;  // the core is dropping its windows
  const std::uint64_t id = id_of(window);
  if (id == 0) return;
  backend_->hotkeys().unregister_all(id);
  const std::string label = window.label();
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
  }
  restarts_.erase(id);
  auto node = windows_.extract(id);
  // The window may be in the middle of one of its own handlers: drop it from the loop.
  destroyed_.push_back(std::move(node.mapped()));
  // If the backend refuses the task, the list is emptied by tear_down().
  backend_->post([this] { destroyed_.clear(); });
  if (hooks_ != nullptr) hooks_->window_event(*this, label, WindowEventKind::Destroyed);
  if (windows_.empty()) quit(0);
}

void ShellCore::page_process_ended(HostWindow& window, std::string_view cause, bool can_reload) {
  if (ended_) return;
  const std::uint64_t id = id_of(window);
  if (id == 0) return;
  // The page that registered them is gone; a page loaded again registers its own.
  backend_->hotkeys().unregister_all(id);
  if (quitting_) return;
  backend_->log("the page of the window \"" + window.label() + "\" stopped: " + std::string(cause));
  // try_emplace keeps the count of earlier ends; only the first end in a window creates one.
  auto& restarts = restarts_.try_emplace(id, clock_).first->second;
  // can_reload is tested first, so an end that allows no reload is not counted as one.
  if (can_reload && restarts.may_reload()) {
    backend_->log("loading the page of the window \"" + window.label() + "\" again");
    window.reload_page();
    return;
  }
  failure_ = can_reload ? fail(page_keeps_ending_text(window.label()))
                        : fail("The page of the window \"" + window.label() +
                               "\" stopped and cannot be loaded again.");
  quit(1);  // the run answers the failure, not this code
}

std::unique_ptr<ShellApplication> shell_application(std::shared_ptr<ShellCore> core) {
  return std::make_unique<CoreApplication>(std::move(core));
}

}  // namespace qm
