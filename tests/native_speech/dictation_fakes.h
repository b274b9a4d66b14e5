// In-memory dictation helpers for the command tests: children whose output pipes the test feeds,
// reader threads the test can wait for, and a clock whose every sleep lets the readers catch up
// before virtual time moves on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "native_speech/dictation_helper.h"
#include "platform/process.h"

namespace qm::test {

// The output pipes of the fake children and the reader threads that read them, under one lock.
class ReaderBoard {
 public:
  struct Pipe {
    std::string data;
    bool closed = false;
    bool taken = false;
    bool reader_waiting = false;
    bool source_gone = false;  // the ByteSource over this pipe has been destroyed
  };

  // Ends every pipe and waits until every reading end is gone (also one that a thread the code
  // under test let go still held), so that nothing is left reading a board that is gone.
  ~ReaderBoard() {
    std::unique_lock lock(mutex_);
    for (auto& pipe : pipes_) pipe->closed = true;
    changed_.notify_all();
    changed_.wait(lock, [this] {
      return std::all_of(pipes_.begin(), pipes_.end(),
                         [](const auto& pipe) { return !pipe->taken || pipe->source_gone; });
    });
    lock.unlock();
    for (auto& thread : threads_) thread.join();
  }

  std::shared_ptr<Pipe> add_pipe() {
    std::lock_guard lock(mutex_);
    pipes_.push_back(std::make_shared<Pipe>());
    return pipes_.back();
  }

  void feed(const std::shared_ptr<Pipe>& pipe, const std::string& bytes) {
    {
      std::lock_guard lock(mutex_);
      pipe->data += bytes;
    }
    changed_.notify_all();
  }
  void close(const std::shared_ptr<Pipe>& pipe) {
    {
      std::lock_guard lock(mutex_);
      pipe->closed = true;
    }
    changed_.notify_all();
  }

  // Blocks like a pipe read.
  std::size_t read(Pipe& pipe, std::span<char> into) {
    std::unique_lock lock(mutex_);
    while (pipe.data.empty() && !pipe.closed) {
      pipe.reader_waiting = true;
      changed_.notify_all();
      changed_.wait(lock);
    }
    pipe.reader_waiting = false;
    const std::size_t n = std::min(into.size(), pipe.data.size());
    std::memcpy(into.data(), pipe.data.data(), n);
    pipe.data.erase(0, n);
    return n;
  }

  // The reader starter of the code under test.
  DetachedThreadStarter starter() {
    return [this](std::function<void()> body) {
      if (refuse_threads) throw std::system_error(EAGAIN, std::generic_category());
      std::lock_guard lock(mutex_);
      ++started_;
      threads_.emplace_back([this, body = std::move(body)] {
        body();
        std::lock_guard done(mutex_);
        ++finished_;
        changed_.notify_all();
      });
    };
  }

  // Waits until every reader thread has handled all that was fed to it: it waits for more on an
  // open pipe, or it has finished.
  void settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
      const auto idle = std::count_if(pipes_.begin(), pipes_.end(), [](const auto& pipe) {
        return pipe->taken && pipe->reader_waiting && pipe->data.empty() && !pipe->closed;
      });
      return started_ == finished_ + static_cast<int>(idle);
    });
  }

  void mark_taken(Pipe& pipe) {
    std::lock_guard lock(mutex_);
    pipe.taken = true;
  }
  void mark_gone(Pipe& pipe) {
    std::lock_guard lock(mutex_);
    pipe.source_gone = true;
    changed_.notify_all();  // under the lock: the board may go as soon as it is released
  }

  bool refuse_threads = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Pipe>> pipes_;
  std::vector<std::thread> threads_;
  int started_ = 0;
  int finished_ = 0;
};

class FakeOutput final : public ByteSource {
 public:
  FakeOutput(ReaderBoard& board, std::shared_ptr<ReaderBoard::Pipe> pipe)
      : board_(board), pipe_(std::move(pipe)) {}
  ~FakeOutput() override { board_.mark_gone(*pipe_); }
  Result<std::size_t> read(std::span<char> into) override { return board_.read(*pipe_, into); }

 private:
  ReaderBoard& board_;
  std::shared_ptr<ReaderBoard::Pipe> pipe_;
};

// What the test knows about and does to one fake child.
struct FakeProcess {
  LaunchOptions options;
  std::shared_ptr<ReaderBoard::Pipe> output;  // null: the child offers no output
  std::vector<std::string> written;
  bool input_open = true;
  bool ended = false;
  bool question_fails = false;  // has_ended() fails
  bool write_fails = false;
  bool write_times_out = false;  // the write is given up, which closes the input
  bool terminated = false;
  bool released = false;  // this program's handles are closed
  int checks = 0;         // has_ended() calls
  // Called with each line written to the child, to answer it.
  std::function<void(FakeProcess&, const std::string&)> on_line;
};

// Virtual time; every sleep first lets the reader threads handle what they were fed, then moves
// time on and runs what the test scheduled for the new time.
class SettlingClock final : public Clock {
 public:
  explicit SettlingClock(ReaderBoard& board) : board_(board) {}
  Monotonic now() const override { return Monotonic(std::chrono::milliseconds(ms_)); }
  Wall wall_now() const override {
    return Wall(std::chrono::milliseconds(1'760'000'000'000 + ms_));
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    board_.settle();
    ms_ += duration.count();
    while (!at_.empty() && at_.begin()->first <= ms_) {
      auto action = std::move(at_.begin()->second);
      at_.erase(at_.begin());
      action();
    }
    board_.settle();
  }
  // Runs `action` once virtual time reaches `after` from now.
  void at(std::chrono::milliseconds after, std::function<void()> action) {
    at_.emplace(ms_ + after.count(), std::move(action));
  }
  std::chrono::milliseconds elapsed_since(Monotonic then) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - then);
  }

 private:
  ReaderBoard& board_;
  long long ms_ = 5'000'000;
  std::multimap<long long, std::function<void()>> at_;
};

class FakeChild final : public Child {
 public:
  FakeChild(ReaderBoard& board, std::shared_ptr<FakeProcess> process)
      : board_(board), process_(std::move(process)) {}
  ~FakeChild() override { process_->released = true; }

  Result<bool> has_ended() override {
    ++process_->checks;
    if (process_->question_fails) return fail("Access is denied. (os error 5)");
    return process_->ended;
  }
  Status terminate() override {
    process_->terminated = true;
    end();
    return {};
  }
  Status wait() override { return {}; }
  bool has_input() const override { return process_->input_open; }
  Status write_line(std::string_view line) override {
    if (process_->input_open && process_->write_times_out) {
      process_->input_open = false;
      return fail("Connection timed out (os error 110)");
    }
    if (!process_->input_open || process_->write_fails || process_->ended) {
      return fail("Broken pipe (os error 32)");
    }
    process_->written.emplace_back(line);
    if (process_->on_line) process_->on_line(*process_, std::string(line));
    return {};
  }
  void close_input() override { process_->input_open = false; }
  std::unique_ptr<ByteSource> take_output() override {
    if (!process_->output || taken_) return nullptr;
    taken_ = true;
    board_.mark_taken(*process_->output);
    return std::make_unique<FakeOutput>(board_, process_->output);
  }
  std::unique_ptr<ByteSource> take_error() override { return nullptr; }

  // The process ends: its output ends with it.
  void end() {
    process_->ended = true;
    if (process_->output) board_.close(process_->output);
  }

 private:
  ReaderBoard& board_;
  std::shared_ptr<FakeProcess> process_;
  bool taken_ = false;
};

// Starts fake children; `prepare` sets up each new one before it is handed out.
class FakeLauncher final : public ProcessLauncher {
 public:
  explicit FakeLauncher(ReaderBoard& board) : board_(board) {}

  Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) override {
    if (refusal) return fail(*refusal);
    auto process = std::make_shared<FakeProcess>();
    process->options = options;
    if (with_output) process->output = board_.add_pipe();
    if (prepare) prepare(*process);
    launched.push_back(process);
    return std::unique_ptr<Child>(std::make_unique<FakeChild>(board_, process));
  }

  void say(FakeProcess& process, const std::string& line) {
    if (process.output) board_.feed(process.output, line + "\n");
  }
  void close_output(FakeProcess& process) {
    if (process.output) board_.close(process.output);
  }
  // The process ends by itself; its output ends with it.
  void end(FakeProcess& process) {
    process.ended = true;
    if (process.output) board_.close(process.output);
  }

  std::optional<std::string> refusal;
  bool with_output = true;
  std::function<void(FakeProcess&)> prepare;
  std::vector<std::shared_ptr<FakeProcess>> launched;

 private:
  ReaderBoard& board_;
};

}  // namespace qm::test
