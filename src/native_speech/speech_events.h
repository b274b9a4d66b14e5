// Where a dictation helper's reader thread sends what it reads: events to every window, and
// press-log notes.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

#include "common/json.h"
#include "platform/shell.h"

namespace qm {

inline constexpr std::string_view kSpeechEvent = "native-speech";
inline constexpr std::string_view kSpeechLevelEvent = "native-speech-level";
inline constexpr std::string_view kSpeechErrorEvent = "native-speech-error";
inline constexpr std::string_view kSpeechNoticeEvent = "native-speech-notice";
inline constexpr std::string_view kMicMissingEvent = "native-speech-mic-missing";

class SpeechEventSink {
 public:
  virtual ~SpeechEventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void press_log(std::string_view text) = 0;
};

// The reader threads' way to the shell and the press log. A reader thread may outlive the shell
// (a helper that was given up keeps its reader until its output ends), so the link is cut when
// the program ends; after that, what a reader sends goes nowhere. A send holds the link's lock,
// so the shell's emit must hand the event over without waiting for the main thread.
class EventLink final : public SpeechEventSink {
 public:
  explicit EventLink(std::function<void(std::string_view)> press_log)
      : press_log_(std::move(press_log)) {}

  void attach(Shell& shell) {
    std::lock_guard lock(mutex_);
    shell_ = &shell;
  }
  // Waits for a send in progress, then cuts the link.
  void detach() {
    std::lock_guard lock(mutex_);
    shell_ = nullptr;
  }

  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (shell_ != nullptr) shell_->emit(event, payload);
  }
  void press_log(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (shell_ != nullptr) press_log_(text);
  }

 private:
  std::mutex mutex_;
  Shell* shell_ = nullptr;
  std::function<void(std::string_view)> press_log_;
};

}  // namespace qm
