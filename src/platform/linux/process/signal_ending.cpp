/*
 * Ends listed children when SIGTERM or SIGINT arrives. Normal code claims and frees places in a
 * fixed table of atomics, and the handler only loads them, so it needs no lock that the
 * interrupted thread might hold. Installation saves each signal's earlier handling for the handler
 * to put back.
 */
#include "platform/linux/process/signal_ending.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

namespace qm::posix {
namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads the table lock-free");

constexpr std::size_t kPlaces = 256;
constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

// Zero is a free place. Static storage: the table outlives every other object of the program.
std::array<std::atomic<pid_t>, kPlaces> listed_children{};
std::array<struct sigaction, kSignals.size()> previous_handling{};

extern "C" void end_children_then_go(int signal_number) {
  // The interrupted code may be about to read errno, which the calls below can overwrite.
  const int saved_errno = errno;
  for (auto& place : listed_children) {
    const pid_t pid = place.load();
    if (pid > 0) ::kill(-pid, SIGKILL);
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal_number) ::sigaction(signal_number, &previous_handling[i], nullptr);
  }
  // The signal is held back while this handler runs; it arrives, handled as before, on return.
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void install_signal_ending() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction previous {};
      if (::sigaction(kSignals[i], nullptr, &previous) != 0) continue;
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
      // Saved before the handler goes in, because a signal may arrive as soon as it is installed.
      previous_handling[i] = previous;
      struct sigaction ours {};
      ours.sa_handler = end_children_then_go;
      sigemptyset(&ours.sa_mask);
      ours.sa_flags = SA_RESTART;
      ::sigaction(kSignals[i], &ours, nullptr);
    }
  });
}

void remember_for_signal_ending(pid_t pid) {
  for (auto& place : listed_children) {
    pid_t free_place = 0;
    // Claims the place only if it holds zero; a failed exchange overwrites free_place with the id
    // found, hence a fresh zero for each place.
    if (place.compare_exchange_strong(free_place, pid)) return;
  }
}

void forget_for_signal_ending(pid_t pid) {
  for (auto& place : listed_children) {
    pid_t listed = pid;
    if (place.compare_exchange_strong(listed, 0)) return;
  }
}

}  // namespace qm::posix
