// Offline dictation: the one dictation helper behind its lock, the commands that prepare, start
// and stop it, the exit steps that end it, and the microphone list and choice.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "native_speech/dictation_helper.h"
#include "native_speech/speech_events.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace qm {

inline constexpr std::chrono::seconds kReadyLimit{25};
inline constexpr std::chrono::seconds kListeningLimit{5};
inline constexpr std::chrono::seconds kStoppedLimit{8};
// How often a waiting command looks for the helper's reply.
inline constexpr std::chrono::milliseconds kReplyPoll{2};
// The exit steps: checks whether the helper has ended after "exit", this far apart.
inline constexpr int kExitChecks = 12;
inline constexpr std::chrono::milliseconds kExitCheckPause{25};

inline constexpr std::string_view kTookTooLongText =
    "The offline Windows speech engine took too long to respond.";
inline constexpr std::string_view kClosedUnexpectedlyText =
    "The offline Windows speech engine closed unexpectedly.";
inline constexpr std::string_view kUnavailableText =
    "The offline Windows speech engine is unavailable.";

struct NativeSpeechPlatform {
  const Env& env;
  Clock& clock;
  ProcessLauncher& launcher;
  // The folder that holds the program's files; none: the helper cannot be found.
  std::optional<std::filesystem::path> resource_folder;
  // Appends one line to the press log.
  std::function<void(std::string_view)> press_log;
  // Starts each helper's reader thread.
  DetachedThreadStarter start_reader = start_detached_thread;
  // The saved microphone choice's file, and the system's texts for errors.
  const Files& files;
};

// Waits on the clock for `wanted`, discarding other replies, for at most `limit`.
Status await_helper_reply(DictationHelper& helper, HelperReply::Kind wanted,
                          std::chrono::milliseconds limit, Clock& clock);

class NativeSpeech {
 public:
  explicit NativeSpeech(NativeSpeechPlatform platform);
  ~NativeSpeech();
  NativeSpeech(const NativeSpeech&) = delete;
  NativeSpeech& operator=(const NativeSpeech&) = delete;

  // prepare_native_dictation: makes sure a helper runs and has said that it is ready.
  Status prepare(Shell& app);
  // start_native_dictation: prepares, then has the helper listen on the chosen microphone.
  Status start(Shell& app);
  // stop_native_dictation: has the helper stop; never fails.
  void stop();
  // The exit steps: takes the helper out of its slot, writes "exit", gives it 12 checks 25 ms
  // apart to end, ends it otherwise, and cuts the events off.
  void end_at_exit();

  Result<std::vector<std::string>> list_microphones();
  std::string microphone_choice() const;
  Status set_microphone_choice(std::string_view name);

 private:
  Status prepare_locked(Shell& app);

  NativeSpeechPlatform platform_;
  std::shared_ptr<EventLink> events_;
  std::mutex dictation_helper_lock_;
  std::optional<DictationHelper> slot_;  // guarded by dictation_helper_lock_
};

}  // namespace qm
