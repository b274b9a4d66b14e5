// The keep-on-top keeper: keeps the talk bar above every other window without ever activating
// it. Its rules run from explicit entry points; its thread "quillomead-topmost" serves the
// desktop's events, which call on_tick() every 250 ms and on_window_event() when another program's
// window comes to the front or is restored.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/json.h"
#include "platform/desktop.h"
#include "platform/process_queries.h"
#include "platform/topmost_window.h"
#include "runtime/background_threads.h"

namespace qm {

struct TopmostStatus {
  bool enabled = false;
  bool topmost = false;
  bool covered = false;
  std::uint32_t reasserts = 0;

  Json to_json() const;  // keys in the order enabled, topmost, covered, reasserts
};

// What the keeper works on. With any of the three desktops left null no window ever exists for the
// keeper; without events its thread never starts.
struct KeeperDesktop {
  TopmostWindows* topmost = nullptr;
  WindowQueries* windows = nullptr;
  ProcessQueries* processes = nullptr;
  TopmostEventsMaker events;
};

class KeepOnTop final : public TopmostEventHandler {
 public:
  static constexpr std::uint32_t kBurstTicks = 4;   // forced ticks after a window event
  static constexpr std::uint64_t kForcedEvery = 4;  // every fourth tick is forced
  static constexpr int kCoverWalkLimit = 4097;      // windows looked at above the bar

  // `threads` null: a real thread owned by the keeper, named by `name_thread`; a starter given
  // must stop and join the keeper's thread before the keeper goes.
  explicit KeepOnTop(const KeeperDesktop& desktop, ThreadStarter* threads = nullptr,
                     ThreadNamer name_thread = nullptr);
  // Stops the keeper's thread (its events are stopped) and waits for it to end.
  ~KeepOnTop() override;
  KeepOnTop(const KeepOnTop&) = delete;
  KeepOnTop& operator=(const KeepOnTop&) = delete;

  // Stores the bar's handle (every call); the first call starts the keeper's thread. A thread that
  // cannot be started is skipped silently and never retried.
  void start_topmost_keeper(WindowHandle bar);

  // Places the bar topmost again unless it is off, gone, hidden or minimised, or (unforced) it
  // already is topmost and nothing of another program stands above it.
  void reassert_topmost(bool force);
  // A visible window of another process stands above `bar` in the z-order.
  bool bar_is_covered(WindowHandle bar);

  // Keeper thread entry points.
  void on_tick() override;
  void on_window_event() override;

  // Command bodies, on the main thread.
  void apply_keep_on_top(bool enabled);
  void show_bar_without_focus();
  TopmostStatus keep_on_top_state();

  bool enabled() const { return enabled_.load(); }
  std::uint32_t reasserts() const { return reasserts_.load(); }

 private:
  bool exists(WindowHandle window);
  void place_topmost_counted(WindowHandle bar);

  KeeperDesktop desktop_;
  std::unique_ptr<BackgroundThreads> owned_threads_;
  ThreadStarter& threads_;
  std::atomic<bool> enabled_{true};
  std::atomic<WindowHandle> bar_{0};
  std::atomic<std::uint32_t> burst_{0};
  std::atomic<std::uint32_t> reasserts_{0};
  std::atomic<bool> started_{false};
  std::uint64_t ticks_ = 0;  // keeper thread only
};

}  // namespace qm
