/*
 * Binds one focus state, one desktop context and one typist together and passes each command on to
 * the code that does the work. A capture is given a callback that starts a watcher thread for its
 * target, while the tracker thread records outside windows in the same state. Both kinds of thread
 * work on members of this object, so it must outlive them.
 */
#include "focus_typing/focus_typing.h"

#include "focus_typing/focus_return.h"
#include "focus_typing/foreground_tracker.h"
#include "focus_typing/window_facts.h"

namespace qm {
namespace {

template <class T>
T& or_default(T* given, T& fallback) {
  return given != nullptr ? *given : fallback;
}

}  // namespace

// threads_ may be bound to what owned_threads_ points to, so that member has to be declared, and
// thus initialised, first. A null desktop service is replaced by no_desktop_ in the context, while
// desktop_ keeps the null for later tests.
FocusTyping::FocusTyping(DesktopServices desktop, Clock& clock, PressLogAppend press_log,
                         ThreadStarter* threads, ThreadNamer name_thread)
    : owned_threads_(threads == nullptr ? std::make_unique<BackgroundThreads>(name_thread)
                                        : nullptr),
      threads_(threads != nullptr ? *threads : *owned_threads_),
      desktop_(desktop),
      clock_(clock),
      press_log_(std::move(press_log)),
      state_(clock),
      context_{state_,
               or_default<WindowQueries>(desktop.windows, no_desktop_),
               or_default<WindowActions>(desktop.actions, no_desktop_),
               or_default<Keyboard>(desktop.keyboard, no_desktop_),
               or_default<KeyStates>(desktop.keys, no_desktop_),
               or_default<ProcessQueries>(desktop.processes, no_desktop_),
               clock},
      typist_(context_) {}

FocusTyping::~FocusTyping() {
  // Done in the destructor body, while the members used by the thread bodies still exist. A
  // starter passed in is not stopped here.
  if (owned_threads_) owned_threads_->stop_all();
}

void FocusTyping::start_foreground_tracker() {
  // Without a desktop there are no windows to track.
  if (desktop_.windows == nullptr || tracker_started_.exchange(true)) return;
  const ProcessId self = context_.processes.current_process_id();
  (void)threads_.start("", [this, self](StopSignal& stop) {
    ForegroundTracker tracker(state_, context_.windows, self);
    tracker.run(clock_, stop);
  });
}

// The target is captured by copy, since the thread may still run after the caller's reference has
// gone.
void FocusTyping::start_watcher(const FocusWatcher::Target& target) {
  (void)threads_.start("", [this, target](StopSignal& stop) {
    FocusWatcher watcher(context_, press_log_, target);
    watcher.run(stop);
  });
}

Result<TypingTargetInfo> FocusTyping::capture_typing_target() {
  return qm::capture_typing_target(
      context_, [this](const FocusWatcher::Target& target) { start_watcher(target); });
}

Status FocusTyping::return_to_typing_target() {
  return qm::return_to_typing_target(context_);
}

Status FocusTyping::type_into_typing_target(std::string_view text, bool press_enter) {
  return typist_.type_text_into_target(text, press_enter);
}

Status FocusTyping::send_copy_hotkey() {
  return typist_.send_copy_chord();
}

void FocusTyping::mark_talk_released() {
  // Never stores 0, so the watcher always reads this as a released talk.
  state_.talk_release_time.exchange(state_.release_stamp());
}

bool FocusTyping::is_claude_store_app(WindowHandle window) {
  return qm::is_claude_store_app(context_.windows, context_.processes, window);
}

}  // namespace qm
