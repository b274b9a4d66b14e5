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

KeepOnTop::KeepOnTop(TopmostWindows* windows, TopmostThreadStarter start_thread)
    : windows_(windows), start_thread_(std::move(start_thread)) {}

void KeepOnTop::start_topmost_keeper(WindowHandle bar) {
  bar_.store(bar);
  if (started_.exchange(true) || !start_thread_) return;
  auto self = shared_from_this();
  (void)start_thread_(TopmostThreadCallbacks{
      .on_start = [self] { self->reassert_topmost(true); },
      .on_tick = [self] { self->on_tick(); },
      .on_window_event = [self] { self->on_window_event(); },
  });
}

bool KeepOnTop::exists(WindowHandle window) {
  return window != 0 && windows_ != nullptr && windows_->is_window(window);
}

void KeepOnTop::place_topmost_counted(WindowHandle bar) {
  if (windows_->place_topmost(bar)) reasserts_.fetch_add(1);
}

void KeepOnTop::reassert_topmost(bool force) {
  if (!enabled_.load()) return;
  const WindowHandle bar = bar_.load();
  if (!exists(bar) || !windows_->is_visible(bar) || windows_->is_minimized(bar)) return;
  if (!force && windows_->has_topmost_style(bar) && !bar_is_covered(bar)) return;
  place_topmost_counted(bar);
}

bool KeepOnTop::bar_is_covered(WindowHandle bar) {
  if (windows_ == nullptr) return false;
  const std::uint32_t own_process = windows_->current_process_id();
  WindowHandle window = windows_->window_above(bar);
  for (int seen = 0; seen < kCoverWalkLimit; ++seen) {
    if (window == 0) return false;
    if (windows_->is_visible(window) && windows_->window_process_id(window) != own_process) {
      return true;
    }
    window = windows_->window_above(window);
  }
  return false;
}

void KeepOnTop::on_tick() {
  ++ticks_;
  const std::uint32_t burst = burst_.load();
  if (burst > 0) {
    burst_.store(burst - 1);
    reassert_topmost(true);
    return;
  }
  reassert_topmost(ticks_ % kForcedEvery == 0);
}

void KeepOnTop::on_window_event() {
  reassert_topmost(true);
  burst_.store(kBurstTicks);
}

void KeepOnTop::apply_keep_on_top(bool enabled) {
  enabled_.store(enabled);
  const WindowHandle bar = bar_.load();
  if (!exists(bar)) return;
  if (enabled) {
    place_topmost_counted(bar);
  } else {
    (void)windows_->place_not_topmost(bar);
  }
}

void KeepOnTop::show_bar_without_focus() {
  const WindowHandle bar = bar_.load();
  if (!exists(bar) || !windows_->is_minimized(bar)) return;
  windows_->show_no_activate(bar);
  if (enabled_.load()) place_topmost_counted(bar);
}

TopmostStatus KeepOnTop::keep_on_top_state() {
  TopmostStatus status;
  const WindowHandle bar = bar_.load();
  if (exists(bar)) {
    status.topmost = windows_->has_topmost_style(bar);
    status.covered = bar_is_covered(bar);
  }
  status.enabled = enabled_.load();
  status.reasserts = reasserts_.load();
  return status;
}

}  // namespace qm
