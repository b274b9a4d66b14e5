#include "native_speech/dictation_helper.h"

#include <system_error>

#include "native_speech/dictation_reader.h"

namespace qm {

Result<std::filesystem::path> dictation_helper_path(
    const std::optional<std::filesystem::path>& resource_folder) {
  if (resource_folder) {
    const std::filesystem::path name{std::string(kHelperFileName)};
    for (const auto& candidate : {*resource_folder / "resources" / name, *resource_folder / name}) {
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
  }
  return fail(std::string(kHelperMissingText));
}

Result<DictationHelper> spawn_dictation_helper(
    ProcessLauncher& launcher, const std::optional<std::filesystem::path>& resource_folder,
    std::shared_ptr<SpeechEventSink> events, const DetachedThreadStarter& start_reader,
    const Files& files) {
  auto path = dictation_helper_path(resource_folder);
  if (!path) return path.error();

  LaunchOptions options;
  options.program = *path;
  options.input = StreamMode::Pipe;
  options.output = StreamMode::Pipe;
  options.error = StreamMode::Null;
  options.end_with_program = true;
  auto launched = launcher.launch(options);
  if (!launched) return fail(std::string(kHelperCouldNotStartText) + launched.error().message);
  std::unique_ptr<Child> child = std::move(launched).value();

  auto output = child->take_output();
  if (!output) return fail(std::string(kHelperNoResponseText));

  auto queue = make_reply_queue();
  // The body holds what the thread owns; a std::function must be copyable, so it is shared.
  struct ReaderInputs {
    std::unique_ptr<ByteSource> output;
    ReplySender replies;
    std::shared_ptr<SpeechEventSink> events;
  };
  auto inputs = std::make_shared<ReaderInputs>(
      ReaderInputs{std::move(output), std::move(queue.sender), std::move(events)});
  try {
    start_reader([inputs]() mutable {
      run_dictation_reader(std::move(inputs->output), std::move(inputs->replies),
                           std::move(inputs->events));
      inputs.reset();
    });
  } catch (const std::system_error& failure) {
    // Only a system short of resources refuses a thread. Nobody would read this helper's output,
    // so it is ended rather than left running.
    (void)child->terminate();
    (void)child->wait();
    return fail(std::string(kHelperCouldNotStartText) + files.describe_error(failure.code()));
  }
  return DictationHelper{std::move(child), std::move(queue.receiver)};
}

Status send_helper_command(DictationHelper& helper, std::string_view command) {
  if (!helper.child || !helper.child->has_input())
    return fail(std::string(kHelperNotAcceptingText));
  if (!helper.child->write_line(command)) {
    // A write that took too long leaves the input closed: the helper no longer takes commands,
    // so it has failed and is ended, and the next prepare starts a new one.
    if (!helper.child->has_input()) (void)helper.child->terminate();
    return fail(std::string(kHelperStoppedRespondingText));
  }
  return {};
}

std::string start_command_for(std::string_view microphone) {
  if (microphone.empty()) return "start";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = "start-on ";
  for (const char c : microphone) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(kDigits[byte >> 4]);
    line.push_back(kDigits[byte & 0x0F]);
  }
  return line;
}

}  // namespace qm
