// The keep-on-top keeper: keeps the talk bar above every other window without ever activating
// it. Its rules run from explicit entry points; the backend's thread calls on_tick() every 250 ms
// and on_window_event() when another program's window comes to the front or is restored.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/json.h"
#include "platform/topmost_window.h"

namespace qm {

struct TopmostStatus {
  bool enabled = false;
  bool topmost = false;
  bool covered = false;
  std::uint32_t reasserts = 0;

  Json to_json() const;  // keys in the order enabled, topmost, covered, reasserts
};

// Held by shared_ptr: the keeper's thread keeps it alive for as long as the process runs.
class KeepOnTop : public std::enable_shared_from_this<KeepOnTop> {
 public:
  static constexpr std::uint32_t kBurstTicks = 4;   // forced ticks after a window event
  static constexpr std::uint64_t kForcedEvery = 4;  // every fourth tick is forced
  static constexpr int kCoverWalkLimit = 4097;      // windows looked at above the bar

  // `windows` may be null: then no window ever exists for the keeper.
  KeepOnTop(TopmostWindows* windows, TopmostThreadStarter start_thread);

  // Stores the bar's handle (every call); the first call starts the keeper's thread. A thread that
  // cannot be started is skipped silently and never retried.
  void start_topmost_keeper(WindowHandle bar);

  // Places the bar topmost again unless it is off, gone, hidden or minimised, or (unforced) it
  // already is topmost and nothing of another program stands above it.
  void reassert_topmost(bool force);
  // A visible window of another process stands above `bar` in the z-order.
  bool bar_is_covered(WindowHandle bar);

  // Keeper thread entry points.
  void on_tick();
  void on_window_event();

  // Command bodies, on the main thread.
  void apply_keep_on_top(bool enabled);
  void show_bar_without_focus();
  TopmostStatus keep_on_top_state();

  bool enabled() const { return enabled_.load(); }
  std::uint32_t reasserts() const { return reasserts_.load(); }

 private:
  bool exists(WindowHandle window);
  void place_topmost_counted(WindowHandle bar);

  TopmostWindows* windows_;
  TopmostThreadStarter start_thread_;
  std::atomic<bool> enabled_{true};
  std::atomic<WindowHandle> bar_{0};
  std::atomic<std::uint32_t> burst_{0};
  std::atomic<std::uint32_t> reasserts_{0};
  std::atomic<bool> started_{false};
  std::uint64_t ticks_ = 0;  // keeper thread only
};

}  // namespace qm
