/*
 * Serves a page held as text to a real GTK shell and records what comes back. The page script
 * numbers its requests and matches replies by id. Its "report" commands reach ScriptedHooks, which
 * keeps them and asks the shell to exit once one says done. That exit ends the blocking run, and
 * the recorded lists can then be compared with what the test expects. The lists are guarded by one
 * mutex, which is released before a test callback runs.
 */
#include "shell_harness.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/linux/shell/shell_gtk.h"

namespace qm::test {
namespace {

// Makes a view, not a copy: it is valid only while the string lives unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr guint kRunLimitSeconds = 60;
constexpr int kRunTooLong = 124;

// A reply removes its id from `pending`, so a second reply to request 1 lands in `strays`. Events
// are kept, so waitForEvent also finds one that came before the call. Waiters are spliced out
// before they are woken, because a check that finds nothing queues itself again. Uncaught errors
// report done, so a broken script ends the run at once instead of waiting for the time limit.
constexpr const char* kChannel = R"JS(
const q = window.__QUILLOMEAD__;
const events = [];
const eventWaiters = [];
const pending = new Map();
const strays = [];
let nextId = 1;
q.receive = (text) => {
  const message = JSON.parse(text);
  if (message.t === "reply") {
    const resolve = pending.get(message.id);
    if (resolve) {
      pending.delete(message.id);
      resolve(message);
    } else {
      strays.push(message);
    }
  } else if (message.t === "event") {
    events.push(message);
    for (const wake of eventWaiters.splice(0)) wake();
  }
};
function send(message) { q.post(JSON.stringify(message)); }
function request(t, name, args) {
  return new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    send(t === "invoke" ? { t, id, cmd: name, args } : { t, id, op: name, args });
  });
}
const strip = ({ t, id, ...rest }) => rest;
const invoke = (cmd, args = {}) => request("invoke", cmd, args);
const shell = (op, args = {}) => request("shell", op, args);
const report = (args) => invoke("report", args);
function waitForEvent(name) {
  return new Promise((resolve) => {
    const check = () => {
      const found = events.find((e) => e.event === name);
      if (found) resolve(found); else eventWaiters.push(check);
    };
    check();
  });
}
window.addEventListener("error", (e) => report({ error: String(e.message), done: true }));
window.addEventListener("unhandledrejection", (e) => report({ error: String(e.reason), done: true }));
)JS";

}  // namespace

// The loop reads texts_, since `files` has been moved from, and the views must point into strings
// that this object keeps.
TestSite::TestSite(std::map<std::string, std::string> files) : texts_(std::move(files)) {
  std::vector<AssetFile> entries;
  for (const auto& [path, text] : texts_) entries.push_back({path, bytes_of(text)});
  table_ = std::make_unique<AssetTable>(std::move(entries));
}

TestSite::TestSite(const AssetTable& base, std::map<std::string, std::string> files)
    : texts_(std::move(files)) {
  std::vector<AssetFile> entries;
  for (const auto& file : base.files()) {
    // Skips replaced paths so that each is entered once: if both have "/index.html", only the
    // test's text goes in.
    if (!texts_.contains(std::string(file.path))) entries.push_back(file);
  }
  for (const auto& [path, text] : texts_) entries.push_back({path, bytes_of(text)});
  table_ = std::make_unique<AssetTable>(std::move(entries));
}

std::string probe_index(const std::string& head) {
  return "<!doctype html><html><head><meta charset=\"utf-8\">" + head +
         "<script type=\"module\" src=\"/probe.js\"></script></head><body></body></html>";
}

// Both parts share one module scope, so `body` cannot declare names such as `events` or `shell`
// again at its top level.
std::string probe_script(const std::string& body) {
  return std::string(kChannel) + body;
}

void ScriptedHooks::setup(Shell& app) {
  main_thread_ = std::this_thread::get_id();
  shell_ = &app;
  if (on_setup) on_setup(app);
}

bool ScriptedHooks::invoke(Shell& app, CommandRequest request) {
  {
    // Recorded before the name is looked up, so unknown commands count too.
    std::lock_guard lock(mutex_);
    invoked_from_.push_back(request.window_label);
  }
  if (request.name == "report") {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(request.args);
    }
    // The reply goes out before the exit request below, so the last report is answered as well.
    request.responder->respond(Reply::value(nullptr));
    if (on_report) on_report(app, request.args);
    if (request.args.is_object() && request.args.value("done", false)) app.exit(0);
    return true;
  }
  const auto found = commands.find(request.name);
  if (found == commands.end()) return false;
  // The handler must send any reply itself; nothing is sent for it here.
  found->second(app, request);
  return true;
}

void ScriptedHooks::window_event(Shell& app, std::string_view label, WindowEventKind kind) {
  if (kind == WindowEventKind::Destroyed) {
    std::lock_guard lock(mutex_);
    destroyed_.emplace_back(label);
  }
  if (on_window_event) on_window_event(app, label, kind);
}

void ScriptedHooks::exit(Shell&) {
  std::lock_guard lock(mutex_);
  ++exit_calls_;
  exit_on_main_ = std::this_thread::get_id() == main_thread_;
}

void ScriptedHooks::in_thread(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(body));
}

ScriptedHooks::~ScriptedHooks() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // Joined without the lock, because a body still running may need it, for example in reports(). A
  // body that never returns blocks here.
  for (auto& thread : threads) thread.join();
}

std::vector<Json> ScriptedHooks::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}
std::vector<std::string> ScriptedHooks::invoked_from() const {
  std::lock_guard lock(mutex_);
  return invoked_from_;
}
std::vector<std::string> ScriptedHooks::destroyed_windows() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}
int ScriptedHooks::exit_calls() const {
  std::lock_guard lock(mutex_);
  return exit_calls_;
}

WindowDefinition test_window(const std::string& label) {
  WindowDefinition window = main_window_definition();
  window.label = label;
  return window;
}

int run_shell(const TestSite& site, ScriptedHooks& hooks, std::vector<WindowDefinition> windows) {
  AppContext context = build_app_context(site.table());
  context.windows = std::move(windows);
  auto built = gtk::build_gtk_shell(std::move(context), gtk::GtkShellOptions{});
  if (!built.ok()) {
    ADD_FAILURE() << "the shell could not be built: " << built.error().message;
    return -1;
  }
  // A safety net for a page that never reports: the run ends instead of hanging the suite.
  struct Limit {
    // Null until setup runs; a timeout before that only sets `fired`.
    Shell* shell = nullptr;
    bool fired = false;
  } limit;
  const auto user_setup = hooks.on_setup;
  hooks.on_setup = [&limit, user_setup](Shell& app) {
    limit.shell = &app;
    if (user_setup) user_setup(app);
  };
  const guint source = g_timeout_add_seconds(
      kRunLimitSeconds,
      [](gpointer data) -> gboolean {
        auto& limit = *static_cast<Limit*>(data);
        limit.fired = true;
        if (limit.shell != nullptr) limit.shell->exit(kRunTooLong);
        return G_SOURCE_REMOVE;
      },
      &limit);
  const auto code = built.value()->run(hooks);
  // A timer that fired has already removed itself, and its id must not be removed twice. One still
  // pending must go, since it points at the local `limit`.
  if (!limit.fired) g_source_remove(source);
  // The wrapper refers to `limit` too, so it must not stay in the hooks after the return.
  hooks.on_setup = user_setup;
  EXPECT_FALSE(limit.fired) << "the page did not finish in time";
  if (!code.ok()) {
    ADD_FAILURE() << "the shell could not start: " << code.error().message;
    return -1;
  }
  return *code;
}

}  // namespace qm::test
