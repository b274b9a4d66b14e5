// The named talk events on Linux: one FIFO per event in this user's private folder of named
// objects. Writing any bytes into a FIFO sets its event; a wait takes every byte waiting in it at
// once, so several sets before a wait count as one, as with an auto-reset event.
//
// Another local program sets an event with `quillomead-talk down` or `quillomead-talk up`, or by
// writing a byte into "$XDG_RUNTIME_DIR/quillomead/Vessimoran.Quillomead.TalkDown.fifo" (or
// ...TalkUp.fifo) opened without blocking.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/talk_keys.h"

namespace qm {

class FifoTalkSignals final : public TalkSignalEvents {
 public:
  FifoTalkSignals();
  ~FifoTalkSignals() override;
  FifoTalkSignals(const FifoTalkSignals&) = delete;
  FifoTalkSignals& operator=(const FifoTalkSignals&) = delete;

  Status open() override;
  std::optional<TalkSignal> wait() override;
  void interrupt() override;

 private:
  int down_ = -1;
  int up_ = -1;
  int wake_[2] = {-1, -1};  // a pipe whose write end interrupts the wait
};

// The FIFO of a talk event; nullopt when the private folder cannot be used.
std::optional<std::string> talk_signal_fifo_path(TalkSignal signal);

// Sets the event from another program: fails when no copy of the program is listening.
Status set_talk_signal(TalkSignal signal);

}  // namespace qm
