// What the program adds to reading aloud, with the Piper stand-in writing WAV files as large as
// the engine's own (about 4,200 bytes a character) at the engine's pace: a chunk's WAV (about
// 270 KB) and a long text's (about 8 MB). The goals: under 5 ms added for the chunk, under 10 %
// of the engine's own time for the long text. In one run, for each size:
//   - the engine's own exchange, driven by hand: the request line, the answer line, the file read;
//   - the whole way through the program: the page's invoke through the real page channel code
//     (dist/assets/host/bridge.js) in the real WebKitGTK shell, the Piper server code, the reply's
//     encoding and delivery, until the page holds the bytes as a Uint8Array;
//   - where the program's own part goes: the native answer (the Piper code's wait), the reply's
//     message and the shell's delivery script, and the page's decoding.
// Then the one-shot run beside the resident server, in the process. Medians of the requests
// after a few to warm up; the page's clock is coarse in WebKitGTK, so the page's figures are
// medians of whole milliseconds beside the mean of all requests.
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_config/app_context.h"
#include "app_config/asset_table.h"
#include "bench_line.h"
#include "common/json.h"
#include "page_host/page_message.h"
#include "piper_speech/piper_server.h"
#include "platform/linux/shell/bridge_script.h"
#include "platform/linux/shell/shell_gtk.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The real engine's figures, measured with its release and a voice of the real model interface:
// about 4,200 bytes of WAV a character (22050 Hz, 16 bits), and its own exchange taking 282 ms
// for 2,000 characters, which the stand-in takes as its pace (it waits that long, without work).
constexpr int kBytesPerCharacter = 4200;
constexpr int kPaceMicrosPerCharacter = 140;
constexpr int kWarmUp = 3;
constexpr int kRequests = 20;

double ms_since(Clock::time_point begun) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
}

struct Figures {
  double median = 0;
  double mean = 0;
};

Figures summarise(std::vector<double> values) {
  Figures f;
  if (values.empty()) return f;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  f.median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  for (const double v : values) f.mean += v;
  f.mean /= static_cast<double>(values.size());
  return f;
}

// A text of `length` characters of ordinary words.
std::string text_of_length(std::size_t length) {
  const std::string words = "A sentence of an ordinary length, read aloud by the local voice. ";
  std::string text;
  while (text.size() < length) text += words;
  text.resize(length);
  if (text.back() == ' ') text.back() = '.';
  return text;
}

struct Size {
  std::string name;  // for the BENCH lines
  std::string text;
  double goal_ms(double engine_ms) const { return name == "chunk" ? 5.0 : engine_ms * 0.10; }
};

// The engine driven by hand: the stand-in started as a server, one request line written, its
// answer line read, the file read whole and removed.
class EngineByHand {
 public:
  EngineByHand(const fs::path& engine, const fs::path& output_dir) : output_dir_(output_dir) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    const std::string program = (engine / "piper").string();
    const std::string model = (engine / "en_GB-cori-high.onnx").string();
    const std::string folder = output_dir.string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      execl(program.c_str(), program.c_str(), "--model", model.c_str(), "--json-input",
            "--output_dir", folder.c_str(), "--length_scale", "1", "--quiet",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~EngineByHand() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  EngineByHand(const EngineByHand&) = delete;
  EngineByHand& operator=(const EngineByHand&) = delete;

  // The file's bytes, or none when the exchange failed.
  std::optional<std::vector<std::uint8_t>> speak(const std::string& text) {
    const fs::path file = output_dir_ / ("by-hand-" + std::to_string(++count_) + ".wav");
    const std::string line =
        "{\"text\": \"" + text + "\", \"output_file\": \"" + file.string() + "\"}\n";
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    for (char c = 0; c != '\n';) {
      if (read(output_, &c, 1) != 1) return {};
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(file)));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    close(fd);
    unlink(file.c_str());
    if (done != bytes.size()) return {};
    return bytes;
  }

 private:
  fs::path output_dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int count_ = 0;
};

std::vector<double> engine_by_hand_ms(const fs::path& engine, const fs::path& temp,
                                      const std::string& text) {
  EngineByHand by_hand(engine, temp);
  std::vector<double> times;
  for (int i = 0; i < kWarmUp + kRequests; ++i) {
    const auto begun = Clock::now();
    const auto bytes = by_hand.speak(text);
    const double ms = ms_since(begun);
    if (!bytes) {
      std::fprintf(stderr, "the engine driven by hand did not answer.\n");
      return {};
    }
    if (i >= kWarmUp) times.push_back(ms);
  }
  return times;
}

// --- The whole way: the page's invoke to the bytes in the page, in the real shell. ---

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string kIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\">"
    "<script type=\"module\" src=\"/bench.js\"></script></head><body></body></html>";

// Per size: requests through the page's own bridge, each timed from the invoke to the bytes; the
// answer is checked (its length and its first bytes) so that a figure never comes from a wrong
// answer.
const std::string kPage = R"JS(
import { createBridge } from "/assets/host/bridge.js";
const channel = window.__QUILLOMEAD__;
const bridge = createBridge(channel);
// The moment each message reaches the page, before the bridge reads it.
const bridgeReceive = channel.receive;
let arrived = 0;
channel.receive = (text) => {
  arrived = performance.now();
  bridgeReceive?.(text);
};
const plan = await bridge.invoke("plan");
const report = [];
for (const size of plan.sizes) {
  const times = [];
  const arrivals = [];
  let wrong = "";
  for (let i = 0; i < plan.warmUp + plan.requests; i++) {
    const start = performance.now();
    const bytes = await bridge.invoke("synthesize_piper_speech", { text: size.text, rate: 1 });
    const took = performance.now() - start;
    if (!(bytes instanceof Uint8Array) || bytes.length !== size.bytes ||
        String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]) !== "RIFF" ||
        bytes[bytes.length - 1] !== size.last) {
      wrong = `the answer is not the WAV file (${bytes instanceof Uint8Array ? bytes.length : typeof bytes} bytes)`;
    }
    if (i >= plan.warmUp) {
      times.push(took);
      arrivals.push(arrived - start);
    }
  }
  report.push({ name: size.name, times, arrivals, wrong });
}
await bridge.invoke("result", { report });
)JS";

struct PageReport {
  std::vector<double> page_ms;     // the page's invoke to the bytes in the page
  std::vector<double> arrived_ms;  // the page's invoke to the reply's arrival in the page
  std::vector<double> native_ms;   // the command's arrival to its answer (the Piper code's wait)
};

class PageHooks final : public qm::ShellHooks {
 public:
  PageHooks(const fs::path& engine, const fs::path& temp, const std::vector<Size>& sizes,
            const std::vector<std::uint8_t>& last_bytes)
      : engine_(engine),
        temp_(temp),
        sizes_(sizes),
        last_bytes_(last_bytes),
        speech_({.launcher = qm::system_process_launcher(),
                 .clock = qm::system_clock(),
                 .temp_folder = [this] { return temp_; },
                 .process_id = 1}) {}
  ~PageHooks() override {
    if (worker_.joinable()) worker_.join();
  }

  std::vector<PageReport> reports;
  std::string failure;

  void setup(qm::Shell&) override {}
  bool invoke(qm::Shell& app, qm::CommandRequest request) override {
    if (request.name == "plan") {
      qm::Json sizes = qm::Json::array();
      for (std::size_t i = 0; i < sizes_.size(); ++i) {
        sizes.push_back({{"name", sizes_[i].name},
                         {"text", sizes_[i].text},
                         {"bytes", sizes_[i].text.size() * kBytesPerCharacter},
                         {"last", last_bytes_[i]}});
      }
      request.responder->respond(
          qm::Reply::value({{"sizes", sizes}, {"warmUp", kWarmUp}, {"requests", kRequests}}));
      return true;
    }
    if (request.name == "synthesize_piper_speech") {
      // On a thread of its own, as the program's blocking pool runs it.
      if (worker_.joinable()) worker_.join();
      worker_ = std::thread([this, request = std::move(request)] {
        const auto begun = Clock::now();
        auto answer = speech_.speak(engine_, engine_ / "en_GB-cori-high.onnx",
                                    request.args["text"].get<std::string>(), 1.0);
        const double ms = ms_since(begun);
        {
          const std::lock_guard lock(native_lock_);
          native_ms_.push_back(ms);
        }
        request.responder->respond(answer ? qm::Reply::bytes(std::move(answer).value())
                                          : qm::Reply::error(answer.error().message));
      });
      return true;
    }
    if (request.name == "result") {
      const std::lock_guard lock(native_lock_);
      std::size_t at = 0;
      for (const auto& size : request.args["report"]) {
        if (!size["wrong"].get<std::string>().empty()) {
          failure = size["name"].get<std::string>() + ": " + size["wrong"].get<std::string>();
        }
        PageReport report;
        for (const auto& ms : size["times"]) report.page_ms.push_back(ms.get<double>());
        for (const auto& ms : size["arrivals"]) report.arrived_ms.push_back(ms.get<double>());
        at += kWarmUp;
        for (int i = 0; i < kRequests && at < native_ms_.size(); ++i) {
          report.native_ms.push_back(native_ms_[at++]);
        }
        reports.push_back(std::move(report));
      }
      request.responder->respond(qm::Reply::value(nullptr));
      app.exit(0);
      return true;
    }
    return false;
  }
  void window_event(qm::Shell&, std::string_view, qm::WindowEventKind) override {}
  void exit(qm::Shell&) override {}

 private:
  fs::path engine_;
  fs::path temp_;
  const std::vector<Size>& sizes_;
  const std::vector<std::uint8_t>& last_bytes_;
  qm::PiperSpeech speech_;
  std::thread worker_;
  std::mutex native_lock_;
  std::vector<double> native_ms_;
};

std::optional<std::vector<PageReport>> through_the_page(const fs::path& engine,
                                                        const fs::path& temp,
                                                        const std::vector<Size>& sizes,
                                                        const std::vector<std::uint8_t>& last) {
  // The page's own modules from the embedded files, under a page of the benchmark's.
  std::vector<qm::AssetFile> files{{"/index.html", bytes_of(kIndex)},
                                   {"/bench.js", bytes_of(kPage)}};
  for (const auto& file : qm::embedded_assets().files()) {
    if (file.path != "/index.html") files.push_back(file);
  }
  const qm::AssetTable assets(std::move(files));
  auto shell = qm::gtk::build_gtk_shell(qm::build_app_context(assets), {});
  if (!shell.ok()) {
    std::fprintf(stderr, "the shell could not be built: %s\n", shell.error().message.c_str());
    return std::nullopt;
  }
  PageHooks hooks(engine, temp, sizes, last);
  if (const auto ran = shell.value()->run(hooks); !ran.ok()) {
    std::fprintf(stderr, "the shell could not start: %s\n", ran.error().message.c_str());
    return std::nullopt;
  }
  if (!hooks.failure.empty()) {
    std::fprintf(stderr, "a wrong answer reached the page: %s\n", hooks.failure.c_str());
    return std::nullopt;
  }
  return std::move(hooks.reports);
}

// The native steps after the answer, timed on their own: the reply's message and the shell's
// delivery script.
struct NativeSteps {
  double message_ms = 0;
  double script_ms = 0;
};

NativeSteps native_steps(std::size_t size) {
  std::vector<double> message;
  std::vector<double> script;
  for (int i = 0; i < kRequests; ++i) {
    std::vector<std::uint8_t> bytes(size, 0x5a);
    auto begun = Clock::now();
    const std::string text = qm::reply_message(7, qm::Reply::bytes(std::move(bytes)));
    message.push_back(ms_since(begun));
    begun = Clock::now();
    const std::string delivered = qm::gtk::delivery_script(text);
    script.push_back(ms_since(begun));
    if (delivered.size() < text.size()) std::fprintf(stderr, "the script lost the message.\n");
  }
  return {summarise(message).median, summarise(script).median};
}

// The system's launcher, refusing the server so that every request is a one-shot run.
class OneShotOnly final : public qm::ProcessLauncher {
 public:
  qm::Result<std::unique_ptr<qm::Child>> launch(const qm::LaunchOptions& options) override {
    if (std::find(options.arguments.begin(), options.arguments.end(), "--json-input") !=
        options.arguments.end()) {
      return qm::fail("no server");
    }
    return qm::system_process_launcher().launch(options);
  }
};

// One-shot runs in the process, each the caller's wait.
std::vector<double> one_shot_ms(const fs::path& engine, const fs::path& temp,
                                const std::string& text) {
  OneShotOnly launcher;
  qm::PiperSpeech speech({.launcher = launcher,
                          .clock = qm::system_clock(),
                          .temp_folder = [&temp] { return temp; },
                          .process_id = 1});
  std::vector<double> times;
  for (int i = 0; i < kWarmUp + kRequests; ++i) {
    const auto begun = Clock::now();
    const auto answer = speech.speak(engine, engine / "en_GB-cori-high.onnx", text, 1.0);
    const double ms = ms_since(begun);
    if (!answer) {
      std::fprintf(stderr, "a one-shot run failed: %s\n", answer.error().message.c_str());
      return {};
    }
    if (i >= kWarmUp) times.push_back(ms);
  }
  return times;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "piper_bench needs a display (DISPLAY).\n");
    return 1;
  }
  std::random_device random;
  const fs::path root =
      fs::temp_directory_path() / ("quillomead-piper-bench-" + std::to_string(random()));
  const fs::path engine = root / "piper";
  const fs::path temp = root / "tmp";
  fs::create_directories(engine);
  fs::create_directories(temp);
  fs::copy_file(QM_STAND_IN_PIPER, engine / "piper");
  std::ofstream(engine / "en_GB-cori-high.onnx") << "model";
  std::ofstream(engine / "piper.script")
      << "server: pace " << kPaceMicrosPerCharacter << "\nserver: speech " << kBytesPerCharacter
      << "\nserver: answer\n"
      << "one-shot: pace " << kPaceMicrosPerCharacter << "\none-shot: speech " << kBytesPerCharacter
      << "\n";
  // The single-instance guard and the web view's files stay in this run's folder.
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);

  const std::vector<Size> sizes{{"chunk", text_of_length(64)}, {"long", text_of_length(2000)}};
  std::vector<std::uint8_t> last_bytes;
  std::vector<Figures> engine_figures;
  for (const auto& size : sizes) {
    EngineByHand probe(engine, temp);
    const auto bytes = probe.speak(size.text);
    if (!bytes || bytes->size() != size.text.size() * kBytesPerCharacter) {
      std::fprintf(stderr, "the stand-in did not write the expected WAV file.\n");
      return 1;
    }
    last_bytes.push_back(bytes->back());
  }
  for (const auto& size : sizes) {
    engine_figures.push_back(summarise(engine_by_hand_ms(engine, temp, size.text)));
  }
  const auto reports = through_the_page(engine, temp, sizes, last_bytes);
  const auto one_shot = summarise(one_shot_ms(engine, temp, sizes[0].text));
  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (!reports || reports->size() != sizes.size()) return 1;

  std::printf("reading aloud: per request, median of %d (after %d to warm up), ms\n", kRequests,
              kWarmUp);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto& size = sizes[i];
    const std::size_t bytes = size.text.size() * kBytesPerCharacter;
    const Figures engine_own = engine_figures[i];
    const Figures page = summarise((*reports)[i].page_ms);
    const Figures native = summarise((*reports)[i].native_ms);
    const Figures arrived = summarise((*reports)[i].arrived_ms);
    const NativeSteps steps = native_steps(bytes);
    const double added = page.median - engine_own.median;
    const double goal = size.goal_ms(engine_own.median);
    const bool met = added < goal;
    std::printf("  %s: %zu characters, a WAV of %zu bytes\n", size.name.c_str(), size.text.size(),
                bytes);
    std::printf("    the engine's own exchange     median %8.3f  mean %8.3f\n", engine_own.median,
                engine_own.mean);
    std::printf("    the native answer             median %8.3f  mean %8.3f\n", native.median,
                native.mean);
    std::printf("      of it, the reply's message  median %8.3f\n", steps.message_ms);
    std::printf("      the delivery script         median %8.3f\n", steps.script_ms);
    std::printf("    to the reply in the page      median %8.3f  mean %8.3f\n", arrived.median,
                arrived.mean);
    std::printf("    to the bytes in the page      median %8.3f  mean %8.3f\n", page.median,
                page.mean);
    std::printf(
        "    added                         median %8.3f  mean %8.3f  (goal: under %.3f) %s\n",
        added, page.mean - engine_own.mean, goal, met ? "met" : "NOT MET");
    qm::bench::print_figure("piper_" + size.name + "_engine", engine_own.median, "ms");
    qm::bench::print_figure("piper_" + size.name + "_page", page.median, "ms");
    char goal_word[32];
    std::snprintf(goal_word, sizeof goal_word, "<%.1f", goal);
    qm::bench::print_figure("piper_" + size.name + "_added", added, "ms", goal_word, met);
  }
  std::printf("  one-shot run (chunk), in the process: median %.3f  mean %.3f\n", one_shot.median,
              one_shot.mean);
  qm::bench::print_figure("piper_one_shot_chunk", one_shot.median, "ms");
  return 0;
}
