// An in-memory desktop: windows of several processes with their z-order, the front window, the
// focus inside each window, held keys, and a log of every key record sent. Actions scheduled at
// a virtual time happen when any query or action runs at or after that time, so a desktop can
// change while the code under test waits on a FakeClock.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/utf8.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/process_queries.h"

namespace qm::test {

class FakeDesktop final : public WindowQueries,
                          public WindowActions,
                          public Keyboard,
                          public KeyStates,
                          public ProcessQueries {
 public:
  struct Window {
    ProcessId process = 0;
    WindowHandle parent = 0;  // 0: a top-level window
    std::u16string class_name;
    std::u16string title;
    bool visible = true;
    bool minimized = false;
    bool cloaked = false;
    bool passive = false;
    WindowHandle focus = 0;  // top-level windows: the focused window of its input context
  };
  struct Process {
    std::string image_path;
    Elevation elevation = Elevation::NotElevated;
  };
  // One batch handed to send(), with where the focus was when it arrived.
  struct Sent {
    std::vector<KeyRecord> records;
    WindowHandle front = 0;
    WindowHandle focus = 0;
    Clock::Monotonic at{};
  };
  // Records named by expect(), with how many batches had been sent before.
  struct Expected {
    std::vector<KeyRecord> records;
    std::size_t after_batches = 0;
  };
  enum class FrontPolicy {
    Accept,      // set_foreground brings the window to the front
    NeedsForce,  // set_foreground is refused; force_foreground works
    Never,       // the window never comes to the front
  };

  explicit FakeDesktop(Clock& clock, ProcessId self = 100) : clock_(clock), self_(self) {
    processes_[self] = {"C:\\Program Files\\Quillomead\\quillomead.exe", Elevation::NotElevated};
  }

  // --- building the desktop -------------------------------------------------------------------

  // Adds a top-level window at the top of the z-order.
  WindowHandle add_window(ProcessId process, std::u16string title,
                          std::u16string class_name = u"AppWindow") {
    std::lock_guard lock(mutex_);
    const WindowHandle handle = next_handle_++;
    Window window;
    window.process = process;
    window.title = std::move(title);
    window.class_name = std::move(class_name);
    windows_[handle] = window;
    z_order_.insert(z_order_.begin(), handle);
    if (!processes_.count(process))
      processes_[process] = {"C:\\Apps\\app" + std::to_string(process) + ".exe"};
    return handle;
  }
  // Adds a child window (a text box) inside `parent`.
  WindowHandle add_child(WindowHandle parent, std::u16string class_name = u"Edit") {
    std::lock_guard lock(mutex_);
    const WindowHandle handle = next_handle_++;
    Window child;
    child.process = windows_.at(parent).process;
    child.parent = parent;
    child.class_name = std::move(class_name);
    windows_[handle] = child;
    return handle;
  }
  Window& window(WindowHandle handle) { return windows_.at(handle); }
  void set_process(ProcessId process, Process facts) { processes_[process] = std::move(facts); }
  void destroy(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      it =
          (it->first == handle || it->second.parent == handle) ? windows_.erase(it) : std::next(it);
    }
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), handle), z_order_.end());
    if (front_ == handle) front_ = 0;
  }

  // The window comes to the front by itself (focus theft, or the user's own switch).
  void activate(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    bring_front(handle);
  }
  // Moves the focus inside a window (the user pressing Tab, a page changing its field).
  void focus(WindowHandle top, WindowHandle control) {
    std::lock_guard lock(mutex_);
    windows_.at(top).focus = control;
  }
  void set_front_policy(FrontPolicy policy) { front_policy_ = policy; }
  void set_focus_refused(bool refused) { focus_refused_ = refused; }
  // From now on the front-window query throws, as a system call that ends a job abnormally.
  void set_broken(bool broken) { broken_ = broken; }
  // How many records send() accepts in all from now on; nullopt: every record.
  void set_accept_limit(std::optional<std::size_t> limit) { accept_limit_ = limit; }
  void hold(InputKey key, bool down) {
    std::lock_guard lock(mutex_);
    if (down) {
      held_.insert(key);
    } else {
      held_.erase(key);
    }
  }

  // Runs `action` once, at the first query or action at or after `when`.
  void at(Clock::Monotonic when, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    scheduled_.emplace(when, std::move(action));
  }
  // Runs `action` after the n-th call of send() (counting from 1).
  void after_send(std::size_t n, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    after_send_[n] = std::move(action);
  }
  // Runs `action` whenever is_down() reads `key` (for inputs that change between two reads).
  void on_read(InputKey key, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    on_read_[key] = std::move(action);
  }

  // --- what happened ---------------------------------------------------------------------------

  const std::vector<Sent>& sent() const { return sent_; }
  const std::vector<Expected>& expected() const { return expected_; }
  std::vector<KeyRecord> all_records() const {
    std::vector<KeyRecord> all;
    for (const auto& batch : sent_)
      all.insert(all.end(), batch.records.begin(), batch.records.end());
    return all;
  }
  // The text the records typed (Unicode key downs; Enter down as a line feed).
  std::string typed_text() const { return text_of(all_records()); }
  static std::string text_of(const std::vector<KeyRecord>& records) {
    std::u16string units;
    for (const auto& record : records) {
      if (record.up) continue;
      if (record.kind == KeyRecord::Kind::Unicode) units += static_cast<char16_t>(record.code);
      if (record.kind == KeyRecord::Kind::Virtual &&
          record.code == static_cast<std::uint16_t>(VirtualKey::Enter)) {
        units += u'\n';
      }
    }
    return utf8::from_utf16(units);
  }
  int set_foreground_calls() const { return set_foreground_calls_; }
  int force_foreground_calls() const { return force_foreground_calls_; }
  int focus_control_calls() const { return focus_control_calls_; }
  int restore_calls() const { return restore_calls_; }
  int key_reads() const { return key_reads_; }
  WindowHandle front() const { return front_; }
  WindowHandle focus_in(WindowHandle top) const { return windows_.at(top).focus; }

  // --- WindowQueries ---------------------------------------------------------------------------

  WindowHandle foreground_window() override {
    std::lock_guard lock(mutex_);
    run_due();
    if (broken_) throw std::runtime_error("the desktop stopped answering");
    return front_;
  }
  ProcessId window_process_id(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    run_due();
    const auto* found = find(window);
    return found ? found->process : 0;
  }
  std::u16string class_name(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto* found = find(window);
    return found ? found->class_name : std::u16string();
  }
  std::u16string title(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto* found = find(window);
    return found ? found->title : std::u16string();
  }
  bool is_window(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    run_due();
    return find(window) != nullptr;
  }
  bool is_visible(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    run_due();
    const auto* found = find(window);
    return found && found->visible;
  }
  bool is_minimized(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto* found = find(window);
    return found && found->minimized;
  }
  bool is_child(WindowHandle parent, WindowHandle window) override {
    std::lock_guard lock(mutex_);
    for (const auto* found = find(window); found && found->parent != 0;
         found = find(found->parent)) {
      if (found->parent == parent) return true;
    }
    return false;
  }
  WindowHandle thread_focus(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    run_due();
    WindowHandle top = window;
    while (const auto* found = find(top)) {
      if (found->parent == 0) return found->focus;
      top = found->parent;
    }
    return 0;
  }
  bool is_cloaked(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto* found = find(window);
    return found && found->cloaked;
  }
  bool has_passive_style(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto* found = find(window);
    return found && found->passive;
  }
  WindowHandle top_window() override {
    std::lock_guard lock(mutex_);
    return z_order_.empty() ? 0 : z_order_.front();
  }
  WindowHandle window_below(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    const auto it = std::find(z_order_.begin(), z_order_.end(), window);
    if (it == z_order_.end() || std::next(it) == z_order_.end()) return 0;
    return *std::next(it);
  }

  // --- WindowActions ---------------------------------------------------------------------------

  bool set_foreground(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    ++set_foreground_calls_;
    if (front_policy_ != FrontPolicy::Accept || !find(window)) return false;
    bring_front(window);
    return true;
  }
  void force_foreground(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    ++force_foreground_calls_;
    if (front_policy_ == FrontPolicy::NeedsForce && find(window)) bring_front(window);
  }
  void restore(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    ++restore_calls_;
    if (auto* found = find(window)) found->minimized = false;
  }
  void focus_control(WindowHandle window, WindowHandle control) override {
    std::lock_guard lock(mutex_);
    ++focus_control_calls_;
    if (focus_refused_ || !find(window) || !find(control)) return;
    windows_.at(window).focus = control;
  }

  // --- Keyboard and KeyStates ------------------------------------------------------------------

  std::size_t send(std::span<const KeyRecord> records) override {
    std::function<void()> after;
    std::size_t accepted = 0;
    {
      std::lock_guard lock(mutex_);
      run_due();
      accepted = records.size();
      if (accept_limit_) {
        accepted = std::min(accepted, *accept_limit_);
        *accept_limit_ -= accepted;
      }
      Sent batch{{records.begin(), records.begin() + static_cast<std::ptrdiff_t>(accepted)},
                 front_,
                 front_ != 0 ? windows_.at(front_).focus : 0,
                 clock_.now()};
      sent_.push_back(std::move(batch));
      if (auto it = after_send_.find(sent_.size()); it != after_send_.end()) after = it->second;
    }
    if (after) after();
    return accepted;
  }
  void expect(std::span<const KeyRecord> records) override {
    std::lock_guard lock(mutex_);
    expected_.push_back({{records.begin(), records.end()}, sent_.size()});
  }
  bool is_down(InputKey key) override {
    std::function<void()> action;
    {
      std::lock_guard lock(mutex_);
      run_due();
      ++key_reads_;
      if (auto it = on_read_.find(key); it != on_read_.end()) action = it->second;
    }
    const bool down = [&] {
      std::lock_guard lock(mutex_);
      return held_.count(key) > 0;
    }();
    if (action) action();
    return down;
  }

  // --- ProcessQueries --------------------------------------------------------------------------

  ProcessId current_process_id() override { return self_; }
  std::optional<std::string> image_path(ProcessId process) override {
    std::lock_guard lock(mutex_);
    const auto it = processes_.find(process);
    if (it == processes_.end() || it->second.image_path.empty()) return std::nullopt;
    return it->second.image_path;
  }
  Elevation elevation(ProcessId process) override {
    std::lock_guard lock(mutex_);
    const auto it = processes_.find(process);
    return it == processes_.end() ? Elevation::Undetermined : it->second.elevation;
  }

 private:
  Window* find(WindowHandle handle) {
    const auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : &it->second;
  }
  void bring_front(WindowHandle handle) {
    front_ = handle;
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), handle), z_order_.end());
    z_order_.insert(z_order_.begin(), handle);
  }
  void run_due() {
    while (!scheduled_.empty() && scheduled_.begin()->first <= clock_.now()) {
      auto action = std::move(scheduled_.begin()->second);
      scheduled_.erase(scheduled_.begin());
      action();
    }
  }

  Clock& clock_;
  ProcessId self_;
  std::recursive_mutex mutex_;
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> z_order_;  // top first
  std::map<ProcessId, Process> processes_;
  WindowHandle front_ = 0;
  WindowHandle next_handle_ = 0x1000;
  FrontPolicy front_policy_ = FrontPolicy::Accept;
  bool focus_refused_ = false;
  bool broken_ = false;
  std::optional<std::size_t> accept_limit_;
  std::set<InputKey> held_;
  std::multimap<Clock::Monotonic, std::function<void()>> scheduled_;
  std::map<std::size_t, std::function<void()>> after_send_;
  std::map<InputKey, std::function<void()>> on_read_;
  std::vector<Sent> sent_;
  std::vector<Expected> expected_;
  int set_foreground_calls_ = 0;
  int force_foreground_calls_ = 0;
  int focus_control_calls_ = 0;
  int restore_calls_ = 0;
  int key_reads_ = 0;
};

}  // namespace qm::test
