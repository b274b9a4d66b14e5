// Child processes through posix_spawn: each child in a process group of its own, its pipes
// created close-on-exec so that no other child inherits them, and no other descriptor passed on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <utility>

#include "platform/backend/system_error.h"
#include "platform/linux/process/child_registry.h"
#include "platform/linux/process/file_descriptor.h"
#include "platform/process.h"

extern char** environ;

namespace qm {
namespace {

using posix::ChildRegistry;
using posix::FileDescriptor;

class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(FileDescriptor fd) : fd_(std::move(fd)) {}
  Result<std::size_t> read(std::span<char> into) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), into.data(), into.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return fail(describe_system_error(errno));
    }
  }
  // Once poll has seen the pipe readable (bytes, or every writer gone), a read does not block.
  Result<std::optional<std::size_t>> read_within(std::span<char> into,
                                                 std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{fd_.get(), POLLIN, 0};
      const int ready =
          ::poll(&readable, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
      if (ready > 0) break;
      if (ready == 0) return std::optional<std::size_t>();
      if (errno != EINTR) return fail(describe_system_error(errno));
    }
    auto got = read(into);
    if (!got) return got.error();
    return std::optional<std::size_t>(*got);
  }

 private:
  FileDescriptor fd_;
};

// Writes all of `bytes` to the non-blocking `fd` by `deadline` (none: however long it takes), with
// SIGPIPE held back for this thread, so that a child that has closed its input makes the write
// fail with EPIPE instead of ending this program. ETIMEDOUT when the child has not taken it all by
// then.
int write_all_without_sigpipe(int fd, const char* bytes, std::size_t size,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  sigset_t pipe_only;
  sigset_t old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending_before;
  sigpending(&pending_before);
  const bool was_pending = sigismember(&pending_before, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);

  int error = 0;
  while (size > 0) {
    const ssize_t wrote = ::write(fd, bytes, size);
    if (wrote >= 0) {
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error = ETIMEDOUT;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
    }
    pollfd writable{fd, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, wait_ms);
    if (ready < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    // Ready, interrupted or timed out: the next write or the deadline tells which.
  }

  if (error == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return error;
}

class PosixChild final : public Child {
 public:
  PosixChild(pid_t pid, FileDescriptor input, FileDescriptor output, FileDescriptor error,
             std::optional<std::chrono::milliseconds> write_limit)
      : pid_(pid),
        write_limit_(write_limit),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)) {}
  ~PosixChild() override {
    if (!reaped_) ChildRegistry::instance().release(pid_);
  }

  Result<bool> has_ended() override {
    if (!reaped_) reap();
    return reaped_;
  }

  Status terminate() override {
    if (reaped_) return {};
    int error = 0;
    if (!ChildRegistry::instance().kill_group(pid_, error))
      return fail(describe_system_error(error));
    return {};
  }

  Status wait() override {
    if (reaped_) return {};
    siginfo_t info{};
    // Waits without reaping; the registry reaps, so that the id is forgotten in the same step.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      if (errno == ECHILD) break;
      return fail(describe_system_error(errno));
    }
    reap();
    return {};
  }

  Result<int> exit_code() override {
    if (!reaped_) reap();
    if (!reaped_) return fail("The program is still running.");
    if (!status_) return fail("The program's exit code is not known.");
    if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
    if (WIFSIGNALED(*status_)) return 128 + WTERMSIG(*status_);
    return fail("The program's exit code is not known.");
  }

  bool has_input() const override { return input_.valid(); }

  Status write_line(std::string_view line) override {
    if (!input_.valid()) return fail(describe_system_error(EBADF));
    std::string bytes(line);
    bytes.push_back('\n');
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (write_limit_) deadline = std::chrono::steady_clock::now() + *write_limit_;
    if (const int error =
            write_all_without_sigpipe(input_.get(), bytes.data(), bytes.size(), deadline)) {
      if (error == ETIMEDOUT) input_.reset();  // the child may hold a part of the line
      return fail(describe_system_error(error));
    }
    return {};
  }

  void close_input() override { input_.reset(); }

  std::unique_ptr<ByteSource> take_output() override { return take(output_); }
  std::unique_ptr<ByteSource> take_error() override { return take(error_); }

 private:
  static std::unique_ptr<ByteSource> take(FileDescriptor& fd) {
    if (!fd.valid()) return nullptr;
    return std::make_unique<PipeSource>(std::move(fd));
  }

  void reap() {
    constexpr int kNotReapedHere = -1;  // no wait status has every bit set
    int status = kNotReapedHere;
    reaped_ = ChildRegistry::instance().try_reap(pid_, &status);
    if (reaped_ && status != kNotReapedHere) status_ = status;
  }

  pid_t pid_;
  std::optional<std::chrono::milliseconds> write_limit_;
  bool reaped_ = false;
  std::optional<int> status_;  // the wait status, once this child reaped it
  FileDescriptor input_;
  FileDescriptor output_;
  FileDescriptor error_;
};

// Both ends of a new pipe, close-on-exec, neither of them one of the standard descriptors.
Result<std::pair<FileDescriptor, FileDescriptor>> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(describe_system_error(errno));
  std::pair<FileDescriptor, FileDescriptor> ends{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
  for (FileDescriptor* end : {&ends.first, &ends.second}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return fail(describe_system_error(errno));
    end->reset(moved);
  }
  return ends;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// One standard stream of the child: the child's end goes to `target`; this side keeps the other.
struct StreamPlan {
  FileDescriptor ours;
  FileDescriptor theirs;
};

Result<StreamPlan> plan_stream(StreamMode mode, int target, posix_spawn_file_actions_t* actions) {
  StreamPlan plan;
  const bool child_reads = target == STDIN_FILENO;
  if (mode == StreamMode::Null) {
    const int error = posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                                       child_reads ? O_RDONLY : O_WRONLY, 0);
    if (error != 0) return fail(describe_system_error(error));
    return plan;
  }
  auto pipe = make_pipe();
  if (!pipe) return pipe.error();
  auto& [read_end, write_end] = pipe.value();
  plan.ours = std::move(child_reads ? write_end : read_end);
  plan.theirs = std::move(child_reads ? read_end : write_end);
  // This side writes the child's input without ever blocking, so that each write keeps its limit
  // (the child's end is an open file of its own and stays blocking).
  if (child_reads && ::fcntl(plan.ours.get(), F_SETFL, O_NONBLOCK) != 0) {
    return fail(describe_system_error(errno));
  }
  const int error = posix_spawn_file_actions_adddup2(actions, plan.theirs.get(), target);
  if (error != 0) return fail(describe_system_error(error));
  return plan;
}

class PosixLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) override {
    ChildRegistry::instance().sweep();

    SpawnActions actions;
    auto input = plan_stream(options.input, STDIN_FILENO, actions.get());
    if (!input) return input.error();
    auto output = plan_stream(options.output, STDOUT_FILENO, actions.get());
    if (!output) return output.error();
    auto error = plan_stream(options.error, STDERR_FILENO, actions.get());
    if (!error) return error.error();
    // The child gets its three standard streams and nothing else this program has open, even a
    // descriptor that some library opened without close-on-exec.
    if (const int failed =
            posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1)) {
      return fail(describe_system_error(failed));
    }
    const std::string working_folder =
        options.working_folder ? options.working_folder->string() : std::string();
    if (options.working_folder) {
      if (const int failed =
              posix_spawn_file_actions_addchdir_np(actions.get(), working_folder.c_str())) {
        return fail(describe_system_error(failed));
      }
    }

    SpawnAttributes attributes;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setsigmask(attributes.get(), &no_signals);
    posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
    posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = options.program.string();
    std::vector<std::string> words{program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawn_error =
        posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (spawn_error != 0) return fail(describe_system_error(spawn_error));
    ChildRegistry::instance().add(pid, options.end_with_program);

    return std::unique_ptr<Child>(std::make_unique<PosixChild>(
        pid, std::move(input.value().ours), std::move(output.value().ours),
        std::move(error.value().ours), options.write_limit));
  }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  static PosixLauncher launcher;
  return launcher;
}

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(describe_system_error(error));
  if (executable.empty()) return fail(describe_system_error(ENOENT));
  return executable;
}

std::optional<std::filesystem::path> system_folder() {
  return std::nullopt;
}

}  // namespace qm
