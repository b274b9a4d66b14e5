// "talk-state.json": whether the user is talking, for other local programs. Rewritten only when
// the published value changes, through a temporary file moved onto it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "focus_typing/focus_state.h"
#include "platform/env.h"
#include "platform/process_queries.h"

namespace qm {

inline constexpr int kTalkStateTries = 5;
inline constexpr std::chrono::milliseconds kTalkStateRetryPause{20};

// {"talking":…,"changed_at":<seconds, three decimals>,"pid":…}, one line, no line break.
std::string talk_state_json(bool talking, Clock::Wall changed_at, ProcessId pid);

class TalkStateFile {
 public:
  TalkStateFile(const Env& env, Clock& clock, FocusState& state, ProcessQueries& processes)
      : env_(env), clock_(clock), state_(state), processes_(processes) {}

  // The command: keeps the talk-release time and publishes a changed value. Never fails.
  void set_talk_state(bool talking);
  // Writes the file; the failure text is for logs only.
  Status write_talk_state(bool talking);

  // The value the last successful write put into the file.
  std::atomic<bool> talk_state_published{false};

 private:
  const Env& env_;
  Clock& clock_;
  FocusState& state_;
  ProcessQueries& processes_;
  std::mutex talk_state_lock_;
};

}  // namespace qm
