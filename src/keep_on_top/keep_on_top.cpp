/*
 * Keeps the bar above the windows of other programs by placing it on top again after window events
 * and on ticks. A keeper thread, started at most once, hands this object to the event source; both
 * kinds of callback end in reassert_topmost, which does nothing while the feature is off. Commands
 * and status reads share the bar handle, the switch and the counters with that thread through
 * single loads and stores, without a common snapshot.
 */
#include "keep_on_top/keep_on_top.h"

namespace qm {

Json TopmostStatus::to_json() const {
  Json status = Json::object();
  status["enabled"] = enabled;
  status["topmost"] = topmost;
  status["covered"] = covered;
  status["reasserts"] = reasserts;
  return status;
}

KeepOnTop::KeepOnTop(const KeeperDesktop& desktop, ThreadStarter* threads, ThreadNamer name_thread)
    : desktop_(desktop),
      owned_threads_(threads == nullptr ? std::make_unique<BackgroundThreads>(name_thread)
                                        : nullptr),
      threads_(threads != nullptr ? *threads : *owned_threads_) {
  // The three services are kept all together or not at all. exists() can therefore test windows
  // alone, and code behind it uses the other two without a null test.
  if (desktop_.topmost == nullptr || desktop_.windows == nullptr || desktop_.processes == nullptr) {
    desktop_.topmost = nullptr;
    desktop_.windows = nullptr;
    desktop_.processes = nullptr;
  }
}

KeepOnTop::~KeepOnTop() {
  if (owned_threads_) owned_threads_->stop_all();
}

void KeepOnTop::start_topmost_keeper(WindowHandle bar) {
  // Stored before the started test, so a later call can name another bar without starting a second
  // thread.
  bar_.store(bar);
  if (started_.exchange(true) || !desktop_.events) return;
  std::shared_ptr<TopmostEvents> events = desktop_.events();
  if (!events) return;
  (void)threads_.start("quillomead-topmost", [this, events](StopSignal& stop) {
    // The wake action may run after this thread has ended: it holds the events itself.
    stop.on_stop([events] { events->stop(); });
    // The first placement is forced here and waits for no tick or event.
    reassert_topmost(true);
    events->run(*this);
  });
}

bool KeepOnTop::exists(WindowHandle window) {
  return window != 0 && desktop_.windows != nullptr && desktop_.windows->is_window(window);
}

void KeepOnTop::place_topmost_counted(WindowHandle bar) {
  // Only placements reported as successful are counted.
  if (desktop_.topmost->place_topmost(bar)) reasserts_.fetch_add(1);
}

void KeepOnTop::reassert_topmost(bool force) {
  if (!enabled_.load()) return;
  const WindowHandle bar = bar_.load();
  // exists() has to come first: it also shows that the services used after it are present.
  if (!exists(bar) || !desktop_.topmost->is_mapped(bar) || desktop_.windows->is_minimized(bar)) {
    return;
  }
  // Without force, the bar is placed only if it has lost the topmost style or another program's
  // window lies above it.
  if (!force && desktop_.topmost->has_topmost_style(bar) && !bar_is_covered(bar)) return;
  place_topmost_counted(bar);
}

bool KeepOnTop::bar_is_covered(WindowHandle bar) {
  if (desktop_.topmost == nullptr) return false;
  const ProcessId own_process = desktop_.processes->current_process_id();
  WindowHandle window = desktop_.topmost->window_above(bar);
  // Own and unmapped windows are passed over. A walk that reaches the limit answers that the bar
  // is not covered.
  for (int seen = 0; seen < kCoverWalkLimit; ++seen) {
    if (window == 0) return false;
    // Mapped, not visible: a minimised window of another program does not cover the bar.
    if (desktop_.topmost->is_mapped(window) &&
        desktop_.windows->window_process_id(window) != own_process) {
      return true;
    }
    window = desktop_.topmost->window_above(window);
  }
  return false;
}

void KeepOnTop::on_tick() {
  ++ticks_;
  const std::uint32_t burst = burst_.load();
  // With a burst of 3 left, this tick and the next two force a placement, whatever the style and
  // cover tests would say.
  if (burst > 0) {
    burst_.store(burst - 1);
    reassert_topmost(true);
    return;
  }
  // Outside a burst, each tick whose number divides by kForcedEvery is forced too. Burst ticks are
  // counted as well, so they do not shift this rhythm.
  reassert_topmost(ticks_ % kForcedEvery == 0);
}

void KeepOnTop::on_window_event() {
  reassert_topmost(true);
  // Set, not added to, so a run of events does not pile up bursts.
  burst_.store(kBurstTicks);
}

void KeepOnTop::apply_keep_on_top(bool enabled) {
  // Stored before the bar is touched: with the old value, the keeper thread could raise the bar
  // again after it was lowered. The choice is kept even when there is no bar yet.
  enabled_.store(enabled);
  const WindowHandle bar = bar_.load();
  if (!exists(bar)) return;
  if (enabled) {
    place_topmost_counted(bar);
  } else {
    (void)desktop_.topmost->place_not_topmost(bar);
  }
}

void KeepOnTop::show_bar_without_focus() {
  const WindowHandle bar = bar_.load();
  // A bar that is not minimised is left alone, so the call can be repeated without effect.
  if (!exists(bar) || !desktop_.windows->is_minimized(bar)) return;
  desktop_.topmost->show_no_activate(bar);
  if (enabled_.load()) place_topmost_counted(bar);
}

TopmostStatus KeepOnTop::keep_on_top_state() {
  TopmostStatus status;
  const WindowHandle bar = bar_.load();
  // Without a bar, topmost and covered keep their initial values, while the switch and the count
  // are still reported.
  if (exists(bar)) {
    status.topmost = desktop_.topmost->has_topmost_style(bar);
    status.covered = bar_is_covered(bar);
  }
  status.enabled = enabled_.load();
  status.reasserts = reasserts_.load();
  return status;
}

}  // namespace qm
