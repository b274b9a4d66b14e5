// A PulseAudio daemon of the test's own: a null sink and a native-protocol socket in a temporary
// folder, no stream-restore module (a stream's mute is not carried over), and players that play
// silence into it. The daemon and every player run in process groups of their own and end with
// them.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio_sessions.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm::test {

class PulseDaemon {
 public:
  // How long the daemon may take to open its socket, and a stream to show up.
  static constexpr std::chrono::milliseconds kStartLimit{10000};

  PulseDaemon() {
    write_bytes(folder_.path() / "daemon.pa",
                "load-module module-null-sink sink_name=quiet\n"
                "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                    socket().string() + "\n");
    start();
  }

  // Ends the daemon and starts a new one on the same socket (a new server cookie).
  void restart() {
    daemon_.reset();
    std::filesystem::remove(socket());
    start();
  }

  bool ready() const { return ready_; }
  std::string server() const { return "unix:" + socket().string(); }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // What a client of this daemon needs in its environment.
  std::map<std::string, std::optional<std::string>> client_environment() const {
    return {{"PULSE_SERVER", server()},
            {"XDG_RUNTIME_DIR", folder_.str()},
            {"PULSE_RUNTIME_PATH", folder_.str()}};
  }
  // Points this process's own connections at the daemon.
  void use_in_this_process() const {
    for (const auto& [name, value] : client_environment())
      ::setenv(name.c_str(), value->c_str(), 1);
  }

  // A program named `name` playing silence into the null sink until it is ended; with a buffer of
  // `latency` when given, else of pacat's default (2 s).
  std::unique_ptr<ChildProcess> play(const std::string& name,
                                     std::optional<std::chrono::milliseconds> latency = {}) const {
    ChildOptions options{.environment = client_environment(), .pipes = false};
    std::vector<std::string> argv{"/usr/bin/pacat", "--raw", "--client-name=" + name,
                                  "--stream-name=silence", "/dev/zero"};
    if (latency) argv.push_back("--latency-msec=" + std::to_string(latency->count()));
    return std::make_unique<ChildProcess>(argv, options);
  }

 private:
  std::filesystem::path socket() const { return folder_.path() / "native"; }

  void start() {
    ChildOptions options{.environment = client_environment(),
                         .error_folder = folder_.path() / "logs",
                         .pipes = false};
    options.environment["HOME"] = folder_.str();
    options.environment["PULSE_STATE_PATH"] = folder_.str();
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "--daemonize=no", "--system=false", "-n",
                                 "--use-pid-file=false", "--exit-idle-time=-1", "-F",
                                 (folder_.path() / "daemon.pa").string(), "--log-target=stderr"},
        options);
    // Waits for the socket, not for a fixed time.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!(ready_ = std::filesystem::exists(socket())) && daemon_->running() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  TempFolder folder_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
};

// Lists until `count` sessions are there (players need a moment to connect) or the limit passes;
// answers the last listing.
inline std::vector<AudioSessionEntry> wait_for_sessions(AudioPass& pass, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + PulseDaemon::kStartLimit;
  for (;;) {
    auto listed = pass.list_audio_sessions();
    if ((listed && listed->size() >= count) || std::chrono::steady_clock::now() >= deadline) {
      return listed ? std::move(listed).value() : std::vector<AudioSessionEntry>{};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace qm::test
