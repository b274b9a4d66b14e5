// Child processes with piped standard streams and no console window.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "common/result.h"

namespace qm {

// Where one standard stream of a child goes.
enum class StreamMode {
  Pipe,  // a new pipe to this program
  Null,  // the null device
};

struct LaunchOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // after the program's own name
  StreamMode input = StreamMode::Pipe;
  StreamMode output = StreamMode::Pipe;
  StreamMode error = StreamMode::Null;
  // The child's current folder; none: this program's own.
  std::optional<std::filesystem::path> working_folder;
  // The child is ended when this program ends, however it ends (a kill-on-close job object on
  // Windows; on Linux the child's own process group is killed when the program exits or is ended
  // by SIGTERM or SIGINT).
  bool end_with_program = true;
  // The child heads a process group of its own (CREATE_NEW_PROCESS_GROUP on Windows; on Linux
  // every child does).
  bool new_process_group = false;
  // How long one write_line may take; a child that does not read its input for that long fails it.
  // None: a write waits as long as the child takes to read it.
  std::optional<std::chrono::milliseconds> write_limit = std::chrono::milliseconds(5000);
};

// A started program. Destroying it closes this program's handles and pipes; it does not end the
// process (see LaunchOptions::end_with_program for what happens when this program ends).
class Child {
 public:
  virtual ~Child() = default;

  // Asks without blocking whether the process has ended.
  virtual Result<bool> has_ended() = 0;
  // Ends the process (on Linux its whole process group) forcibly. An ended process is no error.
  virtual Status terminate() = 0;
  // Waits, with no time limit, until the process has ended.
  virtual Status wait() = 0;
  // The exit code of a process that has ended (on Linux, a process ended by a signal counts as
  // 128 plus the signal's number); fails while it runs or when the system cannot tell.
  virtual Result<int> exit_code() { return fail("The exit code of the program is not known."); }

  // Whether the pipe to the child's standard input is still open on this side.
  virtual bool has_input() const = 0;
  // Writes the line and one LF as one whole write. Fails when there is no input pipe or the
  // child no longer reads it; the failure text is the system's. A write that has not finished
  // within the launch's write_limit is abandoned and fails; this side of the input pipe is then
  // closed, since the child would otherwise read the rest of the line after a part of it.
  virtual Status write_line(std::string_view line) = 0;
  // Closes this side of the input pipe; the child then reads the end of its input.
  virtual void close_input() = 0;

  // The child's standard output (or error), once; null when it is not piped or already taken.
  // The stream may be read from another thread than the one that owns the child; read_within
  // reads it with a time limit.
  virtual std::unique_ptr<ByteSource> take_output() = 0;
  virtual std::unique_ptr<ByteSource> take_error() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program with the program's own environment, in the working folder of the options
  // (else this program's), with no console window. The failure text is the system's description,
  // such as "No such file or directory (os error 2)".
  virtual Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) = 0;
};

// For programs that start no child process: every launch is refused.
class NoProcessLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<Child>> launch(const LaunchOptions&) override {
    return fail("Starting other programs is not available here.");
  }
};

inline ProcessLauncher& no_process_launcher() {
  static NoProcessLauncher launcher;
  return launcher;
}

// The launcher of this system (implemented by the platform backend).
ProcessLauncher& system_process_launcher();

// This program's executable as the system reports it, or the system's description of the error.
Result<std::filesystem::path> executable_path();

// The folder that holds this program's executable; nullopt when the system cannot tell.
inline std::optional<std::filesystem::path> program_folder() {
  const auto executable = executable_path();
  if (!executable) return std::nullopt;
  return executable.value().parent_path();
}

// The system folder (GetSystemDirectoryW on Windows); none on Linux, which has no such folder.
std::optional<std::filesystem::path> system_folder();

}  // namespace qm
