/*
 * Starts a program with posix_spawn and follows it to its end with waitpid. The constructor merges
 * the environment and sends standard error to a file named after this process's id and the
 * object's address; a failed spawn leaves `pid_` at -1. `exit_code` collects the ended child
 * without blocking and keeps the result in `code_`. `wait_for_exit` polls it, and the destructor
 * asks it before killing.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::test {

ChildProcess::ChildProcess(const std::string& program,
                           const std::map<std::string, std::optional<std::string>>& environment,
                           const std::filesystem::path& output_folder) {
  std::filesystem::create_directories(output_folder);
  stderr_path_ = output_folder / ("stderr-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto name = text.substr(0, text.find('='));
    // A name the test changes is skipped even when its value is nullopt, which is how a variable
    // is removed; the loop below adds the replacements.
    if (!environment.contains(name)) entries.push_back(text);
  }
  for (const auto& [name, value] : environment) {
    if (value) entries.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `entries`, which must stay unchanged until the spawn.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program_copy = program;
  char* argv[] = {program_copy.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (started() && !exit_code()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> ChildProcess::exit_code() {
  // A child can be collected only once, so later calls answer from `code_`.
  if (code_ || !started()) return code_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    // For example, a child ended by SIGKILL (9) gives 137.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return code_;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exit_code() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_code();
}

std::string ChildProcess::error_output() const {
  std::ifstream in(stderr_path_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qm::test
