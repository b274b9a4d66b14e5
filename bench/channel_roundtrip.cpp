// The page channel's round trip through the real WebKitGTK shell, beside a bare WebKitGTK
// message handler that answers at once, and the time from process start to the page's first
// message. The page's clock is coarse in WebKitGTK, so each figure is a total over many calls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_config/app_context.h"
#include "common/json.h"
#include "platform/linux/shell/shell_gtk.h"

namespace {

// The page times a round with Date.now(), which counts whole milliseconds. Spread over 2000 calls,
// one clock step is only 0.0005 ms per call.
constexpr int kCalls = 2000;  // per round
// Rounds per run. main runs each set-up twice, so ten totals per set-up are compared when no run
// fails.
constexpr int kRounds = 5;
// Calls awaited before the first round starts its clock, so they are in no total.
constexpr int kWarmUp = 300;
constexpr int kStarts = 5;

// The span owns nothing: `text` has to outlive everything that reads the view. Callers pass either
// a constant of this namespace or a local that is declared before the shell using it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// CLOCK_MONOTONIC is shared by all processes of the system, which lets a child subtract a reading
// its parent took and passed on the command line.
std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The loop the page runs in both set-ups: `ask()` returns a promise of one round trip. Each
// round's total is kept; the machine's other work shows up as slow rounds.
const std::string kLoop = R"JS(
async function measure(ask, calls, warmUp, rounds) {
  for (let i = 0; i < warmUp; i++) await ask();
  const totals = [];
  for (let r = 0; r < rounds; r++) {
    const start = Date.now();
    for (let i = 0; i < calls; i++) await ask();
    totals.push(Date.now() - start);
  }
  return totals;
}
)JS";

// --- Our channel: the GTK shell, a page of its own, hooks with one trivial command. ---

const std::string kIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\">"
    "<script type=\"module\" src=\"/bench.js\"></script></head><body></body></html>";

// Each call gets a fresh id, and its promise waits in `pending` until a reply with that id comes
// back. `q.receive` is set before the first post so that no reply can arrive unheard. The final
// await works at top level because the index page loads this script as a module. CALLS, WARM_UP
// and ROUNDS are not JavaScript names: with_counts must replace them before the page is served.
const std::string kOurPage = kLoop + R"JS(
const q = window.__QUILLOMEAD__;
const pending = new Map();
let nextId = 1;
q.receive = (text) => {
  const message = JSON.parse(text);
  const resolve = pending.get(message.id);
  if (resolve) { pending.delete(message.id); resolve(message); }
};
const invoke = (cmd, args = {}) => new Promise((resolve) => {
  const id = nextId++;
  pending.set(id, resolve);
  q.post(JSON.stringify({ t: "invoke", id, cmd, args }));
});
const totals = await measure(() => invoke("noop"), CALLS, WARM_UP, ROUNDS);
await invoke("result", { totals });
)JS";

// Puts the numbers into the page's text by plain replacement, so the three upper-case words must
// not appear in a script for any other purpose. The match is case-sensitive, which leaves the
// loop's own `calls`, `warmUp` and `rounds` alone.
std::string with_counts(std::string script) {
  for (const auto& [name, value] :
       {std::pair{std::string("CALLS"), kCalls}, std::pair{std::string("WARM_UP"), kWarmUp},
        std::pair{std::string("ROUNDS"), kRounds}}) {
    // The search starts again from the beginning after each replacement. It ends because the
    // digits put in, such as 2000, never contain the name.
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name)) {
      script.replace(at, name.size(), std::to_string(value));
    }
  }
  return script;
}

// Serves both of our pages: the loop page sends "noop" for each timed call and "result" once at
// the end, while the start-up page sends only "first". Results stay in the public fields, to be
// read after the shell's run has returned.
class BenchHooks final : public qm::ShellHooks {
 public:
  std::vector<double> totals_ms;
  // Stays empty when the page never sent a command, which the child process reports as a failure.
  std::optional<std::int64_t> first_message_ns;

  void setup(qm::Shell&) override {}
  bool invoke(qm::Shell& app, qm::CommandRequest request) override {
    // Read before the command is looked at or answered, so the work of replying is not part of the
    // start-up figure. Later commands leave it unchanged.
    if (!first_message_ns) first_message_ns = monotonic_ns();
    if (request.name == "noop") {
      request.responder->respond(qm::Reply::value(nullptr));
      return true;
    }
    if (request.name == "result") {
      // One total per round, in milliseconds for all its calls together; the division by kCalls is
      // left to main.
      for (const auto& total : request.args["totals"]) totals_ms.push_back(total.get<double>());
      request.responder->respond(qm::Reply::value(nullptr));
      app.exit(0);
      return true;
    }
    if (request.name == "first") {
      request.responder->respond(qm::Reply::value(nullptr));
      app.exit(0);
      return true;
    }
    return false;
  }
  void window_event(qm::Shell&, std::string_view, qm::WindowEventKind) override {}
  void exit(qm::Shell&) override {}
};

using RoundTotals = std::vector<double>;

// Runs the loop page in the real shell and returns its round totals, or an empty list when the
// shell could not be built or started. `page` is declared before the asset table and the shell
// because the table is given only a view of its characters.
RoundTotals our_channel_rounds() {
  const std::string page = with_counts(kOurPage);
  const qm::AssetTable assets({{"/index.html", bytes_of(kIndex)}, {"/bench.js", bytes_of(page)}});
  auto shell = qm::gtk::build_gtk_shell(qm::build_app_context(assets), {});
  if (!shell.ok()) {
    std::fprintf(stderr, "the shell could not be built: %s\n", shell.error().message.c_str());
    return {};
  }
  BenchHooks hooks;
  if (const auto ran = shell.value()->run(hooks); !ran.ok()) {
    std::fprintf(stderr, "the shell could not start: %s\n", ran.error().message.c_str());
    return {};
  }
  return hooks.totals_ms;
}

// --- The bare handler: one web view whose message handler echoes each message at once. ---

const std::string kBarePage = "<!doctype html><html><head><script>" + kLoop + R"JS(
const pending = new Map();
let nextId = 1;
window.bareReceive = (text) => {
  const message = JSON.parse(text);
  const resolve = pending.get(message.id);
  if (resolve) { pending.delete(message.id); resolve(message); }
};
const ask = () => new Promise((resolve) => {
  const id = nextId++;
  pending.set(id, resolve);
  window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ t: "invoke", id, cmd: "noop", args: {} }));
});
measure(ask, CALLS, WARM_UP, ROUNDS).then((totals) =>
  window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ totals })));
)JS" + "</script></head><body></body></html>";

// State handed to the signal handler through its untyped data pointer. It lives on the stack of
// bare_handler_rounds, which stays there until the loop has quit.
struct BareRun {
  GMainLoop* loop = nullptr;
  WebKitWebView* view = nullptr;
  RoundTotals totals_ms;
};

// Handles both kinds of message the bare page posts: the closing report, which is stored and ends
// the main loop, and a call, which is sent straight back to the page so that its promise resolves.
void on_bare_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& run = *static_cast<BareRun*>(data);
  // The string returned is newly allocated and belongs to the caller, so it is copied and then
  // freed with g_free.
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text;
  g_free(text);
  // JSON.stringify writes no spaces and keeps the order of the keys, so the report begins with
  // exactly this text, while a call begins with {"t":"invoke". Calls are thus told apart without
  // parsing them, which keeps the handler's own cost low.
  if (message.rfind("{\"totals\":", 0) == 0) {
    const auto report = nlohmann::json::parse(message);
    for (const auto& total : report["totals"]) {
      run.totals_ms.push_back(total.get<double>());
    }
    g_main_loop_quit(run.loop);
    return;
  }
  // The reply carries the request back as a string literal, as our shell's replies do.
  std::string literal = "\"";
  // Escaping quotes and backslashes is enough here, since JSON.stringify has already written
  // control characters as escapes. For example, {"id":7} becomes {\"id\":7} inside the literal.
  for (const char c : message) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  literal += "\"";
  const std::string script = "window.bareReceive(" + literal + ");";
  // The length of -1 means the script is null-terminated. No callback is given, so the handler
  // returns without waiting for the page to run it.
  webkit_web_view_evaluate_javascript(run.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Builds the bare web view, loads the page and runs a main loop of its own until the report has
// come, then returns the round totals.
RoundTotals bare_handler_rounds() {
  BareRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  // The detail after "::" must be the name registered above. The handler is connected before the
  // page is loaded, so the first message already finds it.
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(&on_bare_message), &run);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  run.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  gtk_window_set_default_size(GTK_WINDOW(window), 652, 92);
  gtk_widget_show_all(window);
  const std::string page = with_counts(kBarePage);
  webkit_web_view_load_html(run.view, page.c_str(), "about:blank");
  // Blocks here; on_bare_message does all its work inside this call and quits the loop once the
  // totals are stored.
  g_main_loop_run(run.loop);
  // Destroying the window takes the view inside it along. The content manager and the loop came
  // from "new" calls, so this function drops its own references to them.
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_main_loop_unref(run.loop);
  return run.totals_ms;
}

// --- Start to first message: a fresh process of this program, timed from before its exec. ---

const std::string kFirstPage = R"JS(
window.__QUILLOMEAD__.post(JSON.stringify({ t: "invoke", id: 1, cmd: "first", args: {} }));
)JS";

// The child's side of one start: runs the program with the "first" page and prints a single line,
// the nanoseconds from the parent's reading to the page's first message.
int first_message_child(std::int64_t started_ns) {
  const qm::AssetTable assets(
      {{"/index.html", bytes_of(kIndex)}, {"/bench.js", bytes_of(kFirstPage)}});
  BenchHooks hooks;
  const int code = qm::run_program(
      [](qm::AppContext context) { return qm::gtk::build_gtk_shell(std::move(context), {}); },
      hooks, assets);
  // A non-zero exit tells the parent to drop this start.
  if (code != 0 || !hooks.first_message_ns) return 1;
  std::printf("%lld\n", static_cast<long long>(*hooks.first_message_ns - started_ns));
  return 0;
}

// Starts this program again and reads back its one line. The clock is read before popen, so the
// figure also holds the start of the command shell that popen uses. The quotes keep a path with
// spaces in one piece.
std::optional<double> start_to_first_message_ms(const char* self) {
  const std::int64_t started = monotonic_ns();
  const std::string command =
      std::string("'") + self + "' --first-message " + std::to_string(started);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return std::nullopt;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, child) != nullptr;
  // pclose stands first in the condition so that it runs even when nothing was read: it waits for
  // the child and closes the pipe.
  if (pclose(child) != 0 || !read) return std::nullopt;
  // Nanoseconds to milliseconds: a line of 350000000 gives 350.0.
  return std::atof(line) / 1e6;
}

}  // namespace

// The child's mode is handled first, before a folder is made, so a child works in the folder it
// inherits from its parent's environment.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--first-message") {
    return first_message_child(std::atoll(argv[2]));
  }
  // The single-instance guard of the child processes lives in a folder of this run.
  struct RunFolder {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and it must be
    // declared before `made`, whose initialiser uses it.
    char path[64] = "/tmp/quillomead-bench-XXXXXX";
    bool made = mkdtemp(path) != nullptr;
    ~RunFolder() {
      std::error_code ignored;
      if (made) std::filesystem::remove_all(path, ignored);
    }
  } run_folder;
  // Set before GTK starts and before the first popen, so that this process and its children all
  // see it.
  if (run_folder.made) setenv("XDG_RUNTIME_DIR", run_folder.path, 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "channel_roundtrip needs a display (DISPLAY).\n");
    return 1;
  }

  // Two runs of each, interleaved; the fastest round of each set-up is its figure.
  RoundTotals ours;
  RoundTotals bare;
  for (int run = 0; run < 2; ++run) {
    const auto our_rounds = our_channel_rounds();
    const auto bare_rounds = bare_handler_rounds();
    ours.insert(ours.end(), our_rounds.begin(), our_rounds.end());
    bare.insert(bare.end(), bare_rounds.begin(), bare_rounds.end());
  }
  // A run that failed adds no rounds, so this stops only when one set-up has none at all; one good
  // run of the two is enough.
  if (ours.empty() || bare.empty()) {
    std::fprintf(stderr, "a round-trip run did not finish.\n");
    return 1;
  }
  std::sort(ours.begin(), ours.end());
  std::sort(bare.begin(), bare.end());
  // The smallest total divided by the calls in it: a fastest round of 300 ms gives 0.15 ms per
  // call.
  const double ours_each = ours.front() / kCalls;
  const double bare_each = bare.front() / kCalls;
  std::printf("channel round trip: rounds of %d calls (%zu rounds each, after %d to warm up)\n",
              kCalls, ours.size(), kWarmUp);
  std::printf("  our channel    fastest round %.4f ms per call, median round %.4f ms per call\n",
              ours_each, ours[ours.size() / 2] / kCalls);
  std::printf("  bare handler   fastest round %.4f ms per call, median round %.4f ms per call\n",
              bare_each, bare[bare.size() / 2] / kCalls);
  const double ratio = bare_each > 0 ? ours_each / bare_each : 0;
  std::printf("  ours / bare    %.2fx (goal: at most 1.5x) %s\n", ratio,
              ratio <= 1.5 ? "met" : "NOT MET");

  // A start that failed is left out rather than counted as zero, and the number printed below is
  // that of the starts that succeeded.
  std::vector<double> starts;
  for (int i = 0; i < kStarts; ++i) {
    if (const auto ms = start_to_first_message_ms(argv[0])) starts.push_back(*ms);
  }
  if (starts.empty()) {
    std::fprintf(stderr, "no start reached the page's first message.\n");
    return 1;
  }
  std::sort(starts.begin(), starts.end());
  // With all five starts present this is index 2, the true middle; with an even number it is the
  // upper of the two middle values.
  const double median = starts[starts.size() / 2];
  std::printf("process start to the page's first message, %zu starts:\n", starts.size());
  std::printf("  fastest %.0f ms  median %.0f ms  slowest %.0f ms (goal: under 1000 ms) %s\n",
              starts.front(), median, starts.back(), median < 1000 ? "met" : "NOT MET");
  return 0;
}
