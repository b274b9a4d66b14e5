// CPU use of the foreground tracker on an idle X display: its thread's CPU time over the wall
// time of the run, as a share of one core.
//   tracker_cpu_bench [seconds]   (default 10; the goal is stated for 60 s of idling)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench_line.h"
#include "common/clock.h"
#include "focus_typing/focus_state.h"
#include "focus_typing/foreground_tracker.h"
#include "platform/no_desktop.h"
#include "platform/system_desktop.h"
#include "support/temp_folder.h"
#include "text_window.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  ::setenv("NO_AT_BRIDGE", "1", 1);
  const auto desktop = qm::open_system_desktop();
  const auto services = desktop->services();
  if (dynamic_cast<qm::NoDesktop*>(services.windows) != nullptr) {
    std::fprintf(stderr, "tracker_cpu_bench: no usable X display\n");
    return 1;
  }
  // An outside window in front, as while the user works in another program.
  qm::test::TextWindow editor("Idle editor");
  services.actions->set_foreground(editor.window());

  qm::FocusState state(qm::system_clock());
  double cpu_seconds = 0;
  long passes = 0;
  std::jthread tracker([&](std::stop_token stop) {
    qm::ForegroundTracker pass_maker(state, *services.windows,
                                     services.processes->current_process_id());
    while (!stop.stop_requested()) {
      pass_maker.pass();
      ++passes;
      qm::system_clock().sleep_for(qm::kTrackerPoll);
    }
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    cpu_seconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
  });
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  tracker.request_stop();
  tracker.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double share = 100.0 * cpu_seconds / wall;
  std::printf("tracker: %ld passes in %.1f s, %.4f s CPU, %.4f %% of one core", passes, wall,
              cpu_seconds, share);
  std::printf(" (over 60 s: %.3f s CPU)\n", cpu_seconds * 60.0 / wall);
  std::printf("goal: < 0.2 %% of one core\n");
  qm::bench::print_figure("tracker_thread_cpu", share, "%core", "<0.2", share < 0.2);
  return share < 0.2 ? 0 : 1;
}
