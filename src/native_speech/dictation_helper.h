// The dictation helper program: where its file is, how it is started, and the command lines that
// are written to it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "native_speech/helper_reply.h"
#include "native_speech/speech_events.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_files.h"
#include "runtime/detached_thread.h"

namespace qm {

inline const std::string kHelperFileName = program_file_name("WindowsDictation");

inline constexpr std::string_view kHelperMissingText =
    "The free offline Windows speech engine is missing from this installation.";
inline constexpr std::string_view kHelperCouldNotStartText =
    "The free offline Windows speech engine could not start: ";
inline constexpr std::string_view kHelperNoResponseText =
    "The offline Windows speech engine did not provide a response.";
inline constexpr std::string_view kHelperNotAcceptingText =
    "The offline Windows speech engine is not accepting commands.";
inline constexpr std::string_view kHelperStoppedRespondingText =
    "The offline Windows speech engine stopped responding.";

// The running helper: its process, the pipe to its input, and the receiving end of its replies.
struct DictationHelper {
  std::unique_ptr<Child> child;
  ReplyReceiver replies;

  // The helper's output has ended: no reply will come any more.
  bool output_ended() const { return replies.output_ended(); }
};

// The helper's file: "resources/<name>" in the resource folder, else "<name>" in it.
Result<std::filesystem::path> dictation_helper_path(
    const std::optional<std::filesystem::path>& resource_folder);

// Starts a helper and its reader thread, which sends its events through `events`. A thread that
// cannot start is described by `files`.
Result<DictationHelper> spawn_dictation_helper(
    ProcessLauncher& launcher, const std::optional<std::filesystem::path>& resource_folder,
    std::shared_ptr<SpeechEventSink> events, const DetachedThreadStarter& start_reader,
    const Files& files);

// Writes one command line. A helper that does not take it within its write limit is ended.
Status send_helper_command(DictationHelper& helper, std::string_view command);

// "start" for the default microphone, else "start-on" and the name's UTF-8 bytes in hex.
std::string start_command_for(std::string_view microphone);

}  // namespace qm
