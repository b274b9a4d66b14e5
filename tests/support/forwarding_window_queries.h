#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace qm::test {

// Another desktop's window queries, passed on one by one. The whole lists (top_level_windows)
// and the change count are the interface's own, made of the queries passed on; a test desktop
// overrides what it changes.
class ForwardingWindowQueries : public WindowQueries {
 public:
  explicit ForwardingWindowQueries(WindowQueries& desktop) : desktop_(desktop) {}

  WindowHandle foreground_window() override { return desktop_.foreground_window(); }
  ProcessId window_process_id(WindowHandle w) override { return desktop_.window_process_id(w); }
  std::u16string class_name(WindowHandle w) override { return desktop_.class_name(w); }
  std::u16string title(WindowHandle w) override { return desktop_.title(w); }
  bool is_window(WindowHandle w) override { return desktop_.is_window(w); }
  bool is_visible(WindowHandle w) override { return desktop_.is_visible(w); }
  bool is_minimized(WindowHandle w) override { return desktop_.is_minimized(w); }
  bool is_child(WindowHandle p, WindowHandle w) override { return desktop_.is_child(p, w); }
  WindowHandle thread_focus(WindowHandle w) override { return desktop_.thread_focus(w); }
  bool is_cloaked(WindowHandle w) override { return desktop_.is_cloaked(w); }
  bool has_passive_style(WindowHandle w) override { return desktop_.has_passive_style(w); }
  WindowHandle top_window() override { return desktop_.top_window(); }
  WindowHandle window_below(WindowHandle w) override { return desktop_.window_below(w); }

 protected:
  WindowQueries& desktop() { return desktop_; }

 private:
  WindowQueries& desktop_;
};

// Another desktop's window queries, passed on, with the z-order walks made over them counted and
// a step of the test's own run at the start of each walk (a change made while a walk runs).
class WalkCountingQueries : public ForwardingWindowQueries {
 public:
  using ForwardingWindowQueries::ForwardingWindowQueries;

  int walks = 0;
  std::function<void()> during_walk;

  WindowHandle top_window() override {
    ++walks;
    if (during_walk) during_walk();
    return desktop().top_window();
  }
  std::optional<std::uint64_t> change_count() override { return desktop().change_count(); }
};

}  // namespace qm::test
