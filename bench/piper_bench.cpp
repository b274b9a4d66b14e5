// What the program adds to one synthesis, through the real Piper server and one-shot code with the
// Piper stand-in as the child: per request, the time the caller waits minus the time the stand-in
// reports for its own work, for the resident server and for one-shot runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "piper_speech/piper_server.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

std::vector<double> reported_ms(const fs::path& log) {
  std::vector<double> times;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("time ", 0) == 0) times.push_back(std::stod(line.substr(5)) / 1000.0);
  }
  return times;
}

struct Figures {
  double median = 0;
  double p90 = 0;
  double mean = 0;
};

Figures summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Figures f;
  if (values.empty()) return f;
  f.median = values[values.size() / 2];
  f.p90 = values[values.size() * 9 / 10];
  for (const double v : values) f.mean += v;
  f.mean /= static_cast<double>(values.size());
  return f;
}

// Runs `count` requests and answers the added milliseconds of each (after `warm_up` not counted).
std::vector<double> run(qm::ProcessLauncher& launcher, const fs::path& engine, const fs::path& temp,
                        const fs::path& log, int count, int warm_up) {
  fs::remove(log);
  qm::PiperSpeech speech({.launcher = launcher,
                          .clock = qm::system_clock(),
                          .temp_folder = [&temp] { return temp; },
                          .process_id = 1});
  std::vector<double> waited;
  for (int i = 0; i < warm_up + count; ++i) {
    const auto begun = Clock::now();
    const auto answer =
        speech.speak(engine, engine / "en_GB-cori-high.onnx",
                     "A sentence of an ordinary length, read aloud by the local voice.", 1.0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
    if (!answer) {
      std::fprintf(stderr, "request failed: %s\n", answer.error().message.c_str());
      return {};
    }
    if (i >= warm_up) waited.push_back(ms);
  }
  const auto reported = reported_ms(log);
  std::vector<double> added;
  for (std::size_t i = 0; i < waited.size(); ++i) {
    added.push_back(waited[i] - reported.at(reported.size() - waited.size() + i));
  }
  return added;
}

}  // namespace

int main() {
  std::random_device random;
  const fs::path root =
      fs::temp_directory_path() / ("quillomead-piper-bench-" + std::to_string(random()));
  const fs::path engine = root / "piper";
  const fs::path temp = root / "tmp";
  fs::create_directories(engine);
  fs::create_directories(temp);
  fs::copy_file(QM_STAND_IN_PIPER, engine / "piper");
  std::ofstream(engine / "en_GB-cori-high.onnx") << "model";
  const fs::path log = engine / "piper.log";

  const auto resident = summarise(run(qm::system_process_launcher(), engine, temp, log, 200, 5));
  OneShotOnly one_shot_launcher;
  const auto one_shot = summarise(run(one_shot_launcher, engine, temp, log, 50, 2));
  std::error_code ignored;
  fs::remove_all(root, ignored);

  std::printf("piper: added per request (caller's wait minus the engine's own time), ms\n");
  std::printf("  resident server: median %.3f  p90 %.3f  mean %.3f  (goal: under 5)\n",
              resident.median, resident.p90, resident.mean);
  std::printf("  one-shot run:    median %.3f  p90 %.3f  mean %.3f\n", one_shot.median,
              one_shot.p90, one_shot.mean);
  return 0;
}
