/*
 * Joins the talk key, its page-event queue and the talk-state file, and starts their background
 * threads. Named signals and the keyboard hook both feed the talk key, whose changes go through
 * the queue, run on a thread of its own, to the attached shell. A repeated start_talk_signals()
 * attaches the shell it is given but starts no second set of threads.
 */
#include "talk_sources/talk_sources.h"

namespace qm {

// Members are built in the order of their declaration: owned_threads_ comes before threads_, which
// may refer to it, and page_events_ before talk_key_, which keeps a reference to it.
TalkSources::TalkSources(FocusContext& context, TalkSignalEvents* signals, CopilotKeyHook* hook,
                         const Env& env, ThreadStarter* threads, ThreadNamer name_thread)
    : owned_threads_(threads == nullptr ? std::make_unique<BackgroundThreads>(name_thread)
                                        : nullptr),
      threads_(threads != nullptr ? *threads : *owned_threads_),
      signals_(signals),
      hook_(hook),
      talk_state_file_(env, context.clock, context.state, context.processes),
      talk_key_(context.keyboard, context.keys, context.clock, threads_, page_events_) {}

TalkSources::~TalkSources() {
  stop();
  // The threads use this object's members, so owned threads are stopped before the members go. A
  // starter passed in by the caller is left to the caller.
  if (owned_threads_) owned_threads_->stop_all();
}

void TalkSources::publish_not_talking() {
  // Written even when the flag is already false, unlike in set_talk_state(), so a "true" left in
  // the file by an earlier run is replaced.
  talk_state_file_.talk_state_published.exchange(false);
  (void)talk_state_file_.write_talk_state(false);
}

void TalkSources::start_talk_signals(Shell& app) {
  page_events_.attach(app);
  if (talk_signals_started_.exchange(true)) return;
  (void)threads_.start("quillomead-talk-events",
                       [this](StopSignal& stop) { page_events_.run(stop); });
  if (TalkSignalEvents* signals = signals_) {
    (void)threads_.start("quillomead-talk-signals", [this, signals](StopSignal& stop) {
      // The loop below blocks in wait(), so a stop request has to interrupt it from outside.
      stop.on_stop([signals] { signals->interrupt(); });
      if (!signals->open()) return;
      while (const auto signal = signals->wait()) talk_key_.on_signal(*signal);
    });
  }
  if (CopilotKeyHook* hook = hook_) {
    (void)threads_.start("quillomead-copilot-key", [this, hook](StopSignal& stop) {
      stop.on_stop([hook] { hook->stop(); });
      hook->run(talk_key_);
    });
  }
}

void TalkSources::stop() {
  page_events_.detach();
}

void TalkSources::set_talk_state(bool talking) {
  talk_state_file_.set_talk_state(talking);
}

}  // namespace qm
