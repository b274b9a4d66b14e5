// A mute pass plus a restore pass over 20 streams of a real PulseAudio daemon, as
// mute_other_programs and unmute_other_programs run them (each on its own worker thread with a
// connection of its own, the process tree read, the muted list file written by both). Goal: under
// 50 ms for the two.
//
// First, the start-up restore of a long muted list (read, remembered, restored over 20 sessions
// held in memory, the file written again) at several lengths: its time grows with the list's
// length, not with its square.
//
// The server applies a mute at once by re-rendering what the sink has buffered, so the figure
// depends on the players' buffers: media players and browsers ask for tens of milliseconds
// (measured with 50 ms); pacat's default of 2 s is shown beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_line.h"
#include "mute_others/fake_audio_sessions.h"
#include "mute_others/mute_others.h"
#include "mute_others/pulse_daemon.h"
#include "platform/files.h"
#include "support/fake_env.h"
#include "support/file_text.h"

namespace {

constexpr std::size_t kStreams = 20;
constexpr int kRounds = 30;

// Half the lines name instances, half (as "app" lines) programs; 20 live sessions match some.
void measure_start_up_restore(std::size_t lines) {
  qm::test::TempFolder data;
  qm::test::FakeEnv env;
  env.set("LOCALAPPDATA", data.str());
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    if (!text.empty()) text += '\n';
    text += line % 2 == 0 ? "pulse-0a1b2c3d-" + std::to_string(line)
                          : "app\tPlayer " + std::to_string(line) + "|player";
  }
  const auto list = data.path() / "Quillomead" / "muted-by-quillomead.txt";
  qm::test::FakeAudioSessions audio;
  for (std::size_t i = 0; i < 20; ++i) {
    audio.add({.instance_id = "pulse-0a1b2c3d-" + std::to_string(i * 2),
               .session_id = "Player " + std::to_string(i * 2 + 1) + "|player",
               .process_id = static_cast<qm::ProcessId>(1000 + i),
               .muted = true});
  }
  std::vector<double> times;
  for (int round = 0; round < 5; ++round) {
    qm::test::write_bytes(list, text);
    qm::MuteOthers mute{audio, env, qm::system_files(), 0x7ffffff0};
    const auto start = std::chrono::steady_clock::now();
    mute.restore_muted_programs();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    for (std::size_t i = 0; i < 20; ++i) {
      audio.session("pulse-0a1b2c3d-" + std::to_string(i * 2)).muted = true;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "start-up restore of a muted list of %zu lines (%.2f MB): median %.1f ms over %zu "
      "rounds (%.2f us a line)\n",
      lines, static_cast<double>(text.size()) / 1e6, times[times.size() / 2], times.size(),
      times[times.size() / 2] * 1000.0 / static_cast<double>(lines));
}

bool measure(std::optional<std::chrono::milliseconds> latency, const char* players_text) {
  qm::test::PulseDaemon daemon;
  if (!daemon.ready()) {
    std::fprintf(stderr, "the PulseAudio daemon did not start\n");
    return false;
  }
  daemon.use_in_this_process();
  std::vector<std::unique_ptr<qm::test::ChildProcess>> players;
  for (std::size_t i = 0; i < kStreams; ++i) {
    players.push_back(daemon.play("player-" + std::to_string(i), latency));
  }
  auto& audio = qm::system_audio_sessions();
  if (qm::test::wait_for_sessions(*audio.begin_pass(), kStreams).size() != kStreams) {
    std::fprintf(stderr, "the players' streams did not show up\n");
    return false;
  }
  qm::test::TempFolder data;
  qm::test::FakeEnv env;
  env.set("LOCALAPPDATA", data.str());
  // The players are this program's children; the passes act as another program would.
  qm::MuteOthers mute{audio, env, qm::system_files(), 0x7ffffff0};
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto muted = mute.run_mute_pass();
    const auto restored = mute.run_restore_pass();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (muted != kStreams || restored != kStreams) {
      std::fprintf(stderr, "round %d: muted %llu, restored %llu\n", round,
                   static_cast<unsigned long long>(muted),
                   static_cast<unsigned long long>(restored));
      return false;
    }
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "mute pass + restore pass over %zu PulseAudio streams (%s): min %.2f ms, median %.2f ms, "
      "max %.2f ms over %d rounds (goal: under 50 ms)\n",
      kStreams, players_text, times.front(), times[times.size() / 2], times.back(), kRounds);
  qm::bench::print_figure("mute_and_restore_max", times.back(), "ms", "<50", times.back() < 50);
  return true;
}

}  // namespace

int main() {
  for (const std::size_t lines : {20000, 40000, 80000, 160000}) measure_start_up_restore(lines);
  const bool typical = measure(std::chrono::milliseconds(50), "players with 50 ms buffers");
  const bool long_buffers = measure(std::nullopt, "pacat's default 2 s buffers");
  return typical && long_buffers ? 0 : 1;
}
