/*
 * Runs the helper once in its listing mode and turns its printed lines into microphone names. A
 * collecting thread does the blocking reads and hands over its result under a mutex, while the
 * caller polls that result and the process against a deadline. Parsing starts only after both the
 * output and the process have ended; a launch failure, read error or timeout gives an error
 * instead of a partial list.
 */
#include "native_speech/microphone_list.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/utf8.h"
#include "native_speech/helper_message.h"

namespace qm {
namespace {

// The listing output, collected by a thread of its own while the caller watches the clock.
struct Collected {
  std::mutex mutex;
  std::string bytes;
  std::optional<std::string> read_error;
  bool done = false;
};

// Keeps the whole lines of the first kListingOutputLimit bytes.
void keep_within_limit(std::string& bytes, std::string_view more, bool& cut) {
  // The flag is needed because trimming leaves room below the limit; without it, a later chunk
  // would be appended after a gap.
  if (cut) return;
  if (bytes.size() + more.size() <= kListingOutputLimit) {
    bytes.append(more);
    return;
  }
  // With 1,048,570 bytes kept and 10 more arriving, 6 are added to reach 1,048,576, then
  // everything after the last line feed is removed. With no line feed at all, nothing is kept.
  bytes.append(more.substr(0, kListingOutputLimit - bytes.size()));
  const auto last_line_end = bytes.rfind('\n');
  bytes.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
  cut = true;
}

// The body of the collecting thread; nothing that goes wrong on it may end the program.
void collect(std::unique_ptr<ByteSource> output, std::shared_ptr<Collected> into) {
  std::string bytes;
  std::optional<std::string> read_error;
  try {
    bool cut = false;
    char buffer[8192];
    for (;;) {
      auto got = output->read(std::span<char>(buffer));
      if (!got) {
        read_error = got.error().message;
        break;
      }
      if (*got == 0) break;
      // Reading goes on after the limit is reached, so the helper does not block on a full pipe.
      keep_within_limit(bytes, std::string_view(buffer, *got), cut);
    }
  } catch (...) {
    read_error = "the output could not be read.";
  }
  // The lock is taken only for the handover, not during reads, so the polling caller is not held
  // up. Setting done under the same lock means that whoever sees it also sees the bytes and the
  // error.
  std::lock_guard lock(into->mutex);
  into->bytes = std::move(bytes);
  into->read_error = std::move(read_error);
  into->done = true;
}

std::string not_listed(std::string_view reason) {
  return std::string(kMicrophonesNotListedText) + std::string(reason);
}

}  // namespace

std::vector<std::string> parse_microphone_listing(std::string_view output) {
  const std::string text = utf8::encode(utf8::decode_lossy(output));
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    const bool has_newline = end != std::string::npos;
    // A last line without a line feed is still parsed; start then equals the text's size and the
    // loop ends.
    if (!has_newline) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (has_newline && line.ends_with('\r')) line.remove_suffix(1);
    start = has_newline ? end + 1 : end;

    const auto message = parse_helper_message(line);
    if (message && message->type == "device" && message->message)
      names.push_back(*message->message);
  }
  return names;
}

Result<std::vector<std::string>> list_microphones_body(ProcessLauncher& launcher, Clock& clock,
                                                       const std::filesystem::path& helper) {
  LaunchOptions options;
  options.program = helper;
  options.arguments = {"--list-devices"};
  options.input = StreamMode::Null;
  options.output = StreamMode::Pipe;
  options.error = StreamMode::Null;
  options.end_with_program = true;
  auto launched = launcher.launch(options);
  if (!launched) return fail(not_listed(launched.error().message));
  std::unique_ptr<Child> child = std::move(launched).value();
  auto output = child->take_output();
  if (!output) return fail(not_listed("the offline Windows speech engine provided no output."));

  auto collected = std::make_shared<Collected>();
  // The thread shares ownership of the result, which therefore outlives this call if the thread is
  // detached.
  std::thread collector(collect, std::move(output), collected);

  const auto deadline = clock.now() + kListingLimit;
  for (;;) {
    bool output_done = false;
    {
      std::lock_guard lock(collected->mutex);
      output_done = collected->done;
    }
    const auto ended = child->has_ended();
    // Tested before the deadline, so a helper found finished on the last round still counts. A
    // failed has_ended counts as still running.
    if (output_done && ended.ok() && *ended) break;
    if (clock.now() >= deadline) {
      (void)child->terminate();
      (void)child->wait();
      // The output ends with the helper; should something else still hold it open, the collector
      // finishes on its own later and this call does not wait for it.
      bool finished = false;
      {
        std::lock_guard lock(collected->mutex);
        finished = collected->done;
      }
      if (finished) {
        collector.join();
      } else {
        collector.detach();
      }
      return fail(
          not_listed("the offline Windows speech engine did not finish within 15 seconds."));
    }
    clock.sleep_for(kListingPoll);
  }
  collector.join();
  (void)child->wait();
  // No lock is needed here, since the join above has ended the only other user.
  if (collected->read_error) return fail(not_listed(*collected->read_error));
  return parse_microphone_listing(collected->bytes);
}

}  // namespace qm
