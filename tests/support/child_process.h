// A program started by a test (POSIX), in a process group of its own: ending it ends whatever it
// started in that group too, also when the test fails half-way. Its standard input and output
// are pipes of the test (read line by line with a time limit) or /dev/null; its standard error
// goes to a file that the test can read, or is the test's own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::test {

struct ChildOptions {
  // Changes to the test's own environment: a value replaces the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  // When set, its standard error goes to a new file in this folder (see error_output()).
  std::filesystem::path error_folder;
  // Its standard input and output are pipes of the test; /dev/null otherwise.
  bool pipes = true;
};

class ChildProcess {
 public:
  // How long a program may take to end after SIGTERM before its group is killed.
  static constexpr std::chrono::milliseconds kEndGrace{5000};

  // argv[0] is the program's path.
  explicit ChildProcess(const std::vector<std::string>& argv, ChildOptions options = {}) {
    if (argv.empty()) return;
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!options.environment.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : options.environment) {
      if (value) entries.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (auto& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (options.pipes) {
      if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close_all({in[0], in[1], out[0], out[1]});
        return;
      }
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!options.error_folder.empty()) {
      static std::atomic<int> count{0};
      std::filesystem::create_directories(options.error_folder);
      stderr_path_ = options.error_folder /
                     ("stderr-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, &attributes, arg_pointers.data(),
                    envp.data()) == 0) {
      pid_ = pid;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close_all({in[0], out[1]});
    to_child_ = in[1];
    from_child_ = out[0];
  }

  ~ChildProcess() { end(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  bool running() { return started() && !exit_code(); }

  // The exit code once the program has ended (a signal counts as 128 + its number). The ended
  // program stays unreaped until end(), so that its id, which names its group, is not reused.
  std::optional<int> exit_code() {
    if (code_ || !started()) return code_;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      code_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
    return code_;
  }

  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exit_code() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_code();
  }

  // Ends the program and its process group: its input closes, the group gets SIGTERM, and what
  // is still there after kEndGrace (or after the program itself has ended) gets SIGKILL.
  void end() {
    close_all({to_child_, from_child_});
    to_child_ = -1;
    from_child_ = -1;
    if (!started()) return;
    if (!exit_code()) {
      ::kill(-pid_, SIGTERM);
      wait_for_exit(kEndGrace);
    }
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // What it wrote to its standard error file so far.
  std::string error_output() const {
    std::ifstream in(stderr_path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(to_child_, text.data(), text.size());
  }

  // Closes its standard input.
  void close_input() {
    close_all({to_child_});
    to_child_ = -1;
  }

  // The next line of its standard output, or nullopt when none comes within `limit` or the
  // output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (from_child_ < 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  static void close_all(std::initializer_list<int> fds) {
    for (const int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }

  pid_t pid_ = -1;
  std::optional<int> code_;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::filesystem::path stderr_path_;
};

}  // namespace qm::test
