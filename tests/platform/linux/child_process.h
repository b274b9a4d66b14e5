// A program started by a test, with its own environment and its output kept in files. It is
// killed if the test ends before it does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::test {

class ChildProcess {
 public:
  // `environment` changes the test's own: a value replaces the variable, nullopt removes it.
  ChildProcess(const std::string& program,
               const std::map<std::string, std::optional<std::string>>& environment,
               const std::filesystem::path& output_folder);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // The exit code once the program has ended (a signal counts as 128 + its number).
  std::optional<int> exit_code();
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  std::string error_output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
  std::filesystem::path stderr_path_;
};

}  // namespace qm::test
