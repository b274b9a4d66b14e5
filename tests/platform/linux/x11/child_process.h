// A child program with piped standard input and output, read line by line with a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program. It is passed on below so that the child
// inherits the whole environment.
extern char** environ;

namespace qm::test {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // With O_CLOEXEC the child keeps only the copies made as descriptors 0 and 1. Otherwise it
    // would also inherit the write end of its own input and never see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~ChildProcess() {
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    // The wait reaps the child so that no zombie stays behind. It has no time limit, so the child
    // must end on SIGTERM.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Tells that the child was started. It stays true after the child has ended by itself.
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(to_child_, text.data(), text.size());
  }
  // Closes the child's standard input.
  void close_input() {
    ::close(to_child_);
    // Keeps the destructor from closing the same descriptor number again, which could belong to
    // another file by then.
    to_child_ = -1;
  }

  // The next line, or nullopt when none arrives within `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit) {
    // The deadline is fixed once, so output that trickles in without a line break does not extend
    // the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // One read can bring several lines. After "one\ntwo\nth" this call returns "one", the next
      // returns "two" without reading, and "th" stays until its line break arrives.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the check of the time left decides
      // whether to give up.
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
      // At the end of the output the answer is nullopt at once, and an unfinished last line stays
      // in buffer_.
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

}  // namespace qm::test
