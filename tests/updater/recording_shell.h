// A shell of windows by label that records events, windows made and closed, and the exit asked.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/shell.h"

namespace qm::test {

// The fields are public so that a test can set the scene and read the record directly. The mutex
// guards the calls that record, not direct access to the fields: set main_rect, main_scale,
// screens and clock before another thread uses the shell.
class RecordingShell final : public Shell {
 public:
  struct Event {
    std::string window;  // empty: to every window
    std::string name;
    Json payload;
  };

  // Recorded even when no window exists.
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({"", std::string(event), payload});
  }
  // An unknown label is an error and leaves no event behind.
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (!windows.contains(std::string(label))) return fail(missing_window_text(label));
    events.push_back({std::string(label), std::string(event), payload});
    return {};
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows.contains(std::string(label));
  }
  // A label can be open only once; a duplicate fails and is not added to `created`. That list
  // keeps its entries after a close, while `windows` holds just those open now.
  Status create_window(const WindowDefinition& definition) override {
    std::lock_guard lock(mutex_);
    if (!windows.insert(definition.label).second) return fail("already exists");
    created.push_back(definition);
    return {};
  }
  Status close_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (windows.erase(std::string(label)) == 0) return fail(missing_window_text(label));
    closed.emplace_back(label);
    return {};
  }
  Status set_always_on_top(std::string_view, bool) override { return {}; }
  // Fails for every label, open or not, since no real window stands behind one.
  Result<std::uintptr_t> native_window_handle(std::string_view label) override {
    return fail(missing_window_text(label));
  }
  // Answers for "main" whether or not it is in `windows`, and with nothing until a test sets
  // main_rect.
  std::optional<Rect> outer_rect(std::string_view label) override {
    return label == "main" ? main_rect : std::nullopt;
  }
  std::optional<double> scale_factor(std::string_view label) override {
    return label == "main" ? main_scale : std::nullopt;
  }
  std::vector<Monitor> monitors() override { return screens; }
  // The process goes on. Code and time are stored under one lock, so whoever wait_for_exit wakes
  // finds both; a later call overwrites them.
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code = code;
    if (clock != nullptr) exit_time = clock->now();
    exited.notify_all();
  }

  std::optional<int> wait_for_exit() {
    std::unique_lock lock(mutex_);
    // The condition covers an exit asked before the wait began, as well as spurious wake-ups.
    // There is no time limit, so without an exit this blocks for good.
    exited.wait(lock, [this] { return exit_code.has_value(); });
    return exit_code;
  }

  // For reading while other threads may still emit.
  std::vector<Event> events_copy() {
    std::lock_guard lock(mutex_);
    return events;
  }

  std::set<std::string> windows;
  std::vector<Event> events;
  std::vector<WindowDefinition> created;
  std::vector<std::string> closed;
  std::optional<Rect> main_rect;
  std::optional<double> main_scale;
  std::vector<Monitor> screens;
  std::optional<int> exit_code;
  // Not owned, so it must outlive the last exit call.
  const Clock* clock = nullptr;  // when set, the time of the exit request is kept
  std::optional<Clock::Monotonic> exit_time;

 private:
  std::mutex mutex_;
  std::condition_variable exited;
};

}  // namespace qm::test
