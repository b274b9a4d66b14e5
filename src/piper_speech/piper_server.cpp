/*
 * Turns text into WAV bytes, first through a resident Piper process and, if that gives nothing,
 * through a one-shot run. speak_with_server holds server_lock_ for the whole exchange: it reuses
 * or replaces the server in slot_, writes one request line, waits for an output line and then
 * takes the WAV file. A failed exchange empties slot_, so the next request starts a new process.
 * The one-shot run happens outside the lock.
 */
#include "piper_speech/piper_server.h"

#include "piper_speech/piper_one_shot.h"
#include "piper_speech/piper_text.h"
#include "piper_speech/piper_wav_file.h"

namespace qm {
namespace {

// Ends the process and waits, with no time limit, until it has ended; failures are ignored.
void stop_piper_child(Child& child) {
  (void)child.terminate();
  (void)child.wait();
}

}  // namespace

PiperServer::PiperServer(std::unique_ptr<Child> child, LineReceiver lines,
                         std::filesystem::path model_path, std::string length_scale)
    : child_(std::move(child)),
      lines_(std::move(lines)),
      model_path_(std::move(model_path)),
      length_scale_(std::move(length_scale)) {}

// The process is ended before the members are destroyed, so the receiver outlives it.
PiperServer::~PiperServer() {
  stop_piper_child(*child_);
}

PiperSpeech::PiperSpeech(PiperPlatform platform) : platform_(std::move(platform)) {}

PiperSpeech::~PiperSpeech() = default;

// The counter keeps names apart when two requests read the same clock time; it is atomic because
// one-shot runs come here without the lock.
std::filesystem::path PiperSpeech::next_wav_path() {
  return piper_temp_wav_path(platform_.temp_folder(), platform_.process_id,
                             platform_.clock.wall_now(), request_counter_.fetch_add(1));
}

Result<std::vector<std::uint8_t>> PiperSpeech::speak(const std::filesystem::path& engine_folder,
                                                     const std::filesystem::path& model_path,
                                                     std::string_view text, double rate) {
  // The text form is also what a server is matched by: rates 1.6 and 2 both give "0.625" and share
  // one server.
  const std::string length_scale = length_scale_text(rate);
  if (auto bytes = speak_with_server(engine_folder, model_path, text, length_scale)) {
    return std::move(*bytes);
  }
  // Whatever failed with the server is not reported: the one-shot run speaks instead.
  return piper_one_shot(platform_.launcher, engine_folder, model_path, length_scale, text,
                        next_wav_path());
}

std::optional<std::vector<std::uint8_t>> PiperSpeech::speak_with_server(
    const std::filesystem::path& engine_folder, const std::filesystem::path& model_path,
    std::string_view text, const std::string& length_scale) {
  std::lock_guard lock(server_lock_);
  // Once the flag is set, every later request goes straight to the one-shot run.
  if (lock_broken_) return std::nullopt;
  try {
    if (!slot_ || !reusable(*slot_, model_path, length_scale)) {
      // The old process is ended and waited for before a new one is launched, and slot_ stays
      // empty if that launch fails.
      slot_.reset();
      if (!start_server(engine_folder, model_path, length_scale)) return std::nullopt;
    }
    PiperServer& server = *slot_;
    server.lines().drain();  // only an answer to this request is waited for

    const auto wav_path = next_wav_path();
    // What the answer line says is not examined: any line counts as the sign that the file can be
    // read.
    if (!server.child().write_line(piper_request_line(text, wav_path)) ||
        !await_answer(server.lines())) {
      // The server is dropped even after a mere timeout, because its late answer could be taken
      // for the next request's. It goes before the file is removed, so that it is not still
      // writing there.
      slot_.reset();
      remove_quietly(wav_path);
      return std::nullopt;
    }
    auto bytes = take_file(wav_path);
    if (!bytes || !starts_riff(*bytes)) {
      slot_.reset();
      return std::nullopt;
    }
    return bytes;
  } catch (...) {
    // The exchange ended abnormally while it held the lock: the server is not used again.
    lock_broken_ = true;
    // The exception passes through speak too, so this request gets no one-shot run.
    throw;
  }
}

// Model and length scale are command-line arguments of the process, so a change in either needs a
// new one. If it cannot be told whether the process has ended, it is not reused.
bool PiperSpeech::reusable(PiperServer& server, const std::filesystem::path& model_path,
                           const std::string& length_scale) {
  if (server.model_path() != model_path || server.length_scale() != length_scale) return false;
  const auto ended = server.child().has_ended();
  return ended.ok() && !*ended;
}

Status PiperSpeech::start_server(const std::filesystem::path& engine_folder,
                                 const std::filesystem::path& model_path,
                                 const std::string& length_scale) {
  auto launched = platform_.launcher.launch(
      piper_server_options(engine_folder, model_path, platform_.temp_folder(), length_scale));
  if (!launched) return launched.error();
  auto child = std::move(launched).value();
  auto channel = make_line_channel();
  std::shared_ptr<ByteSource> output = child->take_output();
  if (!output) return fail("The server's output is not piped.");
  // LineSender can only be moved, so a shared_ptr holds it to keep the lambda copyable. Moving it
  // into the reader's parameter marks the writer as ended when the reader returns, even if the
  // lambda lives on.
  platform_.start_reader(
      [output, sender = std::make_shared<LineSender>(std::move(channel.sender))] {
        piper_output_reader(*output, std::move(*sender));
      });
  slot_ = std::make_unique<PiperServer>(std::move(child), std::move(channel.receiver), model_path,
                                        length_scale);
  return {};
}

bool PiperSpeech::await_answer(LineReceiver& lines) {
  Clock& clock = platform_.clock;
  const auto deadline = clock.now() + kPiperAnswerLimit;
  for (;;) {
    if (lines.try_take()) return true;
    // Checked before taking once more, so that a line sent just before the end is not missed.
    if (lines.writer_ended()) return lines.try_take().has_value();
    const auto now = clock.now();
    if (now >= deadline) return false;
    // The sleep is cut to the time left: with 5 ms to go it is 1 ms, and with less than 1 ms it is
    // 0 and the loop checks again.
    clock.sleep_for(std::min<std::chrono::milliseconds>(
        kPiperAnswerPoll, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
  }
}

}  // namespace qm
