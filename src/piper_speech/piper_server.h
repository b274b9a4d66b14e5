// Speech from the Piper engine: one resident Piper process (the server) that keeps its voice
// model loaded and answers one JSON request line at a time, and a one-shot run of Piper whenever
// anything goes wrong with the server.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "piper_speech/piper_lines.h"
#include "platform/process.h"
#include "runtime/detached_thread.h"

namespace qm {

// How long the server may take to answer one request.
inline constexpr std::chrono::seconds kPiperAnswerLimit{30};
// How often a waiting request looks for the server's answer.
inline constexpr std::chrono::milliseconds kPiperAnswerPoll{1};

struct PiperPlatform {
  ProcessLauncher& launcher;
  Clock& clock;
  // The folder of the temporary WAV files, asked for every request.
  std::function<std::filesystem::path()> temp_folder;
  std::uint32_t process_id = 0;
  DetachedThreadStarter start_reader = start_detached_thread;
};

// The running server: its process, its input, the lines of its output, and what it was started
// with. Dropping it ends the process and waits for it.
class PiperServer {
 public:
  PiperServer(std::unique_ptr<Child> child, LineReceiver lines, std::filesystem::path model_path,
              std::string length_scale);
  ~PiperServer();
  PiperServer(const PiperServer&) = delete;
  PiperServer& operator=(const PiperServer&) = delete;

  Child& child() { return *child_; }
  LineReceiver& lines() { return lines_; }
  const std::filesystem::path& model_path() const { return model_path_; }
  const std::string& length_scale() const { return length_scale_; }

 private:
  std::unique_ptr<Child> child_;
  LineReceiver lines_;
  std::filesystem::path model_path_;
  std::string length_scale_;
};

class PiperSpeech {
 public:
  explicit PiperSpeech(PiperPlatform platform);
  ~PiperSpeech();
  PiperSpeech(const PiperSpeech&) = delete;
  PiperSpeech& operator=(const PiperSpeech&) = delete;

  // The text spoken by the server, or by a one-shot run when the server fails: the WAV file's
  // bytes, or the one-shot run's sentence. Blocks for the whole synthesis; one request at a time
  // talks to the server.
  Result<std::vector<std::uint8_t>> speak(const std::filesystem::path& engine_folder,
                                          const std::filesystem::path& model_path,
                                          std::string_view text, double rate);

 private:
  // One exchange with the server under the lock; none when the one-shot run is to follow.
  std::optional<std::vector<std::uint8_t>> speak_with_server(
      const std::filesystem::path& engine_folder, const std::filesystem::path& model_path,
      std::string_view text, const std::string& length_scale);
  bool reusable(PiperServer& server, const std::filesystem::path& model_path,
                const std::string& length_scale);
  Status start_server(const std::filesystem::path& engine_folder,
                      const std::filesystem::path& model_path, const std::string& length_scale);
  bool await_answer(LineReceiver& lines);
  std::filesystem::path next_wav_path();

  PiperPlatform platform_;
  std::atomic<std::uint64_t> request_counter_{0};
  std::mutex server_lock_;
  bool lock_broken_ = false;           // guarded by server_lock_
  std::unique_ptr<PiperServer> slot_;  // guarded by server_lock_
};

}  // namespace qm
