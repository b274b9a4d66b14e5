// The two talk sources outside the page: the named talk events that another local program sets,
// and the keyboard's Copilot key, watched by a system-wide hook.
#pragma once

#include <optional>

#include "common/result.h"

namespace qm {

// "Local\Vessimoran.Quillomead.TalkDown" and "Local\Vessimoran.Quillomead.TalkUp".
inline constexpr const char* kTalkDownEventName = "Local\\Vessimoran.Quillomead.TalkDown";
inline constexpr const char* kTalkUpEventName = "Local\\Vessimoran.Quillomead.TalkUp";

enum class TalkSignal { Down, Up };

// Two auto-reset named events of this user's session.
class TalkSignalEvents {
 public:
  virtual ~TalkSignalEvents() = default;
  // Creates both events, or opens them when another program made them first.
  virtual Status open() = 0;
  // Blocks until one is set and answers which (Down first when both are); nullopt when the wait
  // failed or was interrupted.
  virtual std::optional<TalkSignal> wait() = 0;
  // Makes the pending wait and every later one answer nullopt (also when called before them).
  virtual void interrupt() = 0;
};

// What the Copilot-key hook reports. Both calls return at once.
class CopilotKeyHandler {
 public:
  virtual ~CopilotKeyHandler() = default;
  virtual void key_down(bool injected) = 0;
  virtual void key_up() = 0;
};

class CopilotKeyHook {
 public:
  virtual ~CopilotKeyHook() = default;
  // Installs the hook and serves it on the calling thread until stop(); returns at once when the
  // hook cannot be installed. Every down and up of the Copilot key is swallowed.
  virtual void run(CopilotKeyHandler& handler) = 0;
  // Ends run(), from any thread; a stop() before run() makes run() return at once.
  virtual void stop() = 0;
};

}  // namespace qm
