// Dictation figures through the real native side and the scripted helper as a child process:
//   1. from start_native_dictation to the first "native-speech" event (helper answers at once);
//   2. events per second the reader delivers while the helper floods 100,000 lines.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <vector>

#include "app/app.h"
#include "bench_line.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::Json;

// A shell that only takes the events, noting when each came.
class BenchShell final : public qm::Shell {
 public:
  // Stores the time and the text of an event under one lock, so that index i in both lists is the
  // same event, and wakes a waiting wait_for.
  void emit(std::string_view event, const Json& payload) override {
    if (event != "native-speech") return;
    // Read before the lock is taken, so that waiting for the mutex does not count as part of the
    // event's delay.
    const auto at = Clock::now();
    std::lock_guard lock(mutex_);
    times_.push_back(at);
    texts_.push_back(payload["text"].get<std::string>());
    changed_.notify_all();
  }
  qm::Status emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  bool has_window(std::string_view) override { return false; }
  qm::Status create_window(const qm::WindowDefinition&) override { return {}; }
  qm::Status close_window(std::string_view) override { return {}; }
  qm::Status set_always_on_top(std::string_view, bool) override { return {}; }
  qm::Result<qm::WindowHandle> native_window_handle(std::string_view) override {
    return qm::fail("none");
  }
  std::optional<qm::Rect> outer_rect(std::string_view) override { return std::nullopt; }
  std::optional<double> scale_factor(std::string_view) override { return std::nullopt; }
  std::vector<qm::Monitor> monitors() override { return {}; }
  void exit(int) override {}

  // Called before each timed start; otherwise wait_for(1) would return at once with the event of
  // an earlier round.
  void reset() {
    std::lock_guard lock(mutex_);
    times_.clear();
    texts_.clear();
  }
  // Waits until `count` events have come (at most 60 s); answers the times and texts.
  std::pair<std::vector<Clock::time_point>, std::vector<std::string>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so events that came before this call are not
    // missed. After a timeout the lists hold whatever has come, and the caller has to check their
    // length.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return times_.size() >= count; });
    return {times_, texts_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
  std::vector<std::string> texts_;
};

// Turns a command's reply into something a caller can wait for. It serves one command only: a
// promise takes one value, and get() uses up the future.
class Capture final : public qm::Responder {
 public:
  void respond(qm::Reply reply) override { promise_.set_value(std::move(reply)); }
  qm::Reply get() { return future_.get(); }

 private:
  std::promise<qm::Reply> promise_;
  // Must stay declared below `promise_`, since members are initialised in that order and this one
  // is made from it.
  std::future<qm::Reply> future_ = promise_.get_future();
};

// Shows the program only the data folder, with all other variables unset, so the settings of the
// machine's user cannot change the figures. The temporary folder is still the real one.
class EnvWithData final : public qm::Env {
 public:
  explicit EnvWithData(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> get(std::string_view name) const override {
    if (name == "LOCALAPPDATA") return folder_;
    return std::nullopt;
  }
  std::optional<std::filesystem::path> temp_dir() const override {
    return qm::process_env().temp_dir();
  }

 private:
  std::string folder_;
};

// Lays out a throw-away program folder with the scripted helper in its resources. Both
// measurements declare it before the App, so it is destroyed after the App.
struct Setup {
  std::filesystem::path folder;
  explicit Setup(const std::string& script) {
    std::random_device random;
    // The random number keeps runs at the same time out of each other's folders.
    folder =
        std::filesystem::temp_directory_path() / ("quillomead-bench-" + std::to_string(random()));
    const auto resources = folder / "app" / "resources";
    std::filesystem::create_directories(resources);
    const auto helper = resources / "WindowsDictation";
    std::filesystem::copy_file(QM_STAND_IN_DICTATION_HELPER, helper);
    // The helper's instructions go beside it, under its own name with ".script" added. The unnamed
    // stream closes at the end of this statement, so the script is complete before a helper can be
    // started.
    std::ofstream(helper.string() + ".script") << script;
  }
  ~Setup() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Sends a command without arguments and blocks until its reply, whichever thread gives it; only
// success or failure is kept. The shared pointer lets the app hold the responder for as long as it
// needs.
bool call(qm::App& app, qm::Shell& shell, const char* name) {
  auto capture = std::make_shared<Capture>();
  app.invoke(shell, qm::CommandRequest{name, Json::object(), capture, "main"});
  return capture->get().ok();
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Times 300 starts against a helper that is already running. Its script answers a start with
// "listening" and one speech line, so each round brings one event to wait for.
void start_to_first_event() {
  Setup setup(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " say {\"type\":\"speech\",\"text\":\"hello\",\"isFinal\":false}\n"
      "on stop\n say {\"type\":\"stopped\"}\n");
  EnvWithData env((setup.folder / "data").string());
  qm::App app({.env = env,
               .clock = qm::system_clock(),
               .launcher = &qm::system_process_launcher(),
               .resource_folder = setup.folder / "app",
               .files = qm::system_files(),
               .sha256 = qm::system_sha256()});
  BenchShell shell;
  // Preparing first keeps the launch of the helper process out of the rounds.
  if (!call(app, shell, "prepare_native_dictation")) {
    std::printf("the helper did not start\n");
    return;
  }
  constexpr int kRounds = 300;
  std::vector<double> to_event;
  std::vector<double> to_answer;
  for (int round = 0; round < kRounds; ++round) {
    shell.reset();
    const auto begun = Clock::now();
    const bool started = call(app, shell, "start_native_dictation");
    // The event may come before or after this answer. That does not matter, since emit noted the
    // event's own time.
    const auto answered = Clock::now();
    const auto [times, texts] = shell.wait_for(1);
    if (!started || times.empty()) {
      std::printf("round %d failed\n", round);
      return;
    }
    to_event.push_back(ms(times.front() - begun));
    to_answer.push_back(ms(answered - begun));
    // Ends the dictation so that the next round begins with a fresh start; it lies outside both
    // measured times.
    call(app, shell, "stop_native_dictation");
  }
  app.exit(shell);
  std::sort(to_event.begin(), to_event.end());
  std::sort(to_answer.begin(), to_answer.end());
  // Picks a value by its rank in a sorted list, rounding down: of 300 values, 0.5 gives index 149
  // and 0.9 gives index 269.
  const auto at = [](const std::vector<double>& v, double q) {
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
  };
  std::printf(
      "start_native_dictation -> first native-speech event (%d rounds): median %.3f ms, "
      "p90 %.3f ms, max %.3f ms (goal: median < 5 ms)\n",
      kRounds, at(to_event, 0.5), at(to_event, 0.9), to_event.back());
  qm::bench::print_figure("dictation_first_event_median", at(to_event, 0.5), "ms", "<5",
                          at(to_event, 0.5) < 5);
  std::printf("start_native_dictation answered \"listening\": median %.3f ms, p90 %.3f ms\n",
              at(to_answer, 0.5), at(to_answer, 0.9));
}

// Measures how fast speech lines get through when the helper writes them without a pause, and
// whether all arrive in order. kLines must agree with the count written in the script.
void flood() {
  constexpr std::size_t kLines = 100'000;
  Setup setup(
      "at start\n say {\"type\":\"ready\"}\n"
      "on start\n say {\"type\":\"listening\"}\n"
      " flood 100000 {\"type\":\"speech\",\"text\":\"word {n}\",\"isFinal\":false}\n");
  EnvWithData env((setup.folder / "data").string());
  qm::App app({.env = env,
               .clock = qm::system_clock(),
               .launcher = &qm::system_process_launcher(),
               .resource_folder = setup.folder / "app",
               .files = qm::system_files(),
               .sha256 = qm::system_sha256()});
  BenchShell shell;
  // Nothing was prepared here, so the time from this point includes starting the helper; the rate
  // below does not.
  const auto begun = Clock::now();
  if (!call(app, shell, "start_native_dictation")) {
    std::printf("the helper did not start\n");
    return;
  }
  // Returns once all lines are in, or after 60 s with those that came; the difference is reported
  // as lost.
  const auto [times, texts] = shell.wait_for(kLines);
  app.exit(shell);
  std::size_t in_order = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Compares by position, so one lost line spoils all that follow: without "word 3", index 3
    // holds "word 4" and no later text matches.
    if (texts[i] == "word " + std::to_string(i)) ++in_order;
  }
  // From the first event to the last, so start-up is left out. That span holds one interval fewer
  // than events, hence the "size() - 1" in the rate: 100,000 events over 1 s are 99,999 per
  // second.
  const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
  std::printf(
      "flood of %zu speech lines: %zu events, %zu in order, %zu lost; %.0f events/s "
      "(first to last event), %.3f s from start (goal: none lost, > 50,000/s)\n",
      kLines, texts.size(), in_order, kLines - std::min(kLines, texts.size()),
      static_cast<double>(texts.size() - 1) / seconds,
      std::chrono::duration<double>(times.back() - begun).count());
  const double rate = static_cast<double>(texts.size() - 1) / seconds;
  // The min keeps the unsigned subtraction from wrapping round to a huge number if more events
  // than lines should come.
  qm::bench::print_figure("dictation_flood_lost",
                          static_cast<double>(kLines - std::min(kLines, texts.size())), "lines",
                          "0", texts.size() >= kLines);
  qm::bench::print_figure("dictation_flood_rate", rate, "events/s", ">50000", rate > 50000);
}

}  // namespace

// Each measurement builds its own folder, App and shell, so nothing is carried over from the first
// to the second.
int main() {
  start_to_first_event();
  flood();
}
