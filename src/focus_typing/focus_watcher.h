// The focus watcher of one talk: undoes focus theft, and respects the user's own switch of window
// or text box, told apart by a mouse button, Alt or Tab seen down in the last 400 ms.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "focus_typing/focus_context.h"
#include "runtime/stop_signal.h"

namespace qm {

inline constexpr std::chrono::milliseconds kWatchPoll{30};
inline constexpr std::chrono::seconds kWatchLimit{900};
inline constexpr std::chrono::milliseconds kOwnSwitchWindow{400};

using PressLogAppend = std::function<void(std::string_view text)>;

class FocusWatcher {
 public:
  struct Target {
    WindowHandle window = 0;
    std::uint64_t generation = 0;
    WindowHandle control = 0;
    ProcessId self = 0;  // this process
  };

  FocusWatcher(FocusContext& context, PressLogAppend press_log, Target target)
      : c_(context), press_log_(std::move(press_log)), target_(target) {}

  // The whole watch: polls every 30 ms until the talk is over for it, or `stop` is requested.
  void run(const StopSignal& stop);

  // One poll; false when the watch has ended.
  bool poll();
  // Whether the watcher's capture is still the current one.
  bool current() const;

 private:
  void read_inputs(Clock::Monotonic now);
  void record_own_switch(Clock::Monotonic now, WindowHandle front);

  FocusContext& c_;
  PressLogAppend press_log_;
  Target target_;
  Clock::Monotonic start_{};
  std::optional<Clock::Monotonic> last_input_;
  std::string last_input_name_;
};

}  // namespace qm
