// A desktop with no windows: what the program sees where there is no display. Every query
// answers "not found", keys are not accepted, and no key is held. Its process is the one it is
// given (0: none).
#pragma once

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/process_queries.h"

namespace qm {

class NoDesktop final : public WindowQueries,
                        public WindowActions,
                        public Keyboard,
                        public KeyStates,
                        public ProcessQueries {
 public:
  explicit NoDesktop(ProcessId self = 0) : self_(self) {}

  WindowHandle foreground_window() override { return 0; }
  ProcessId window_process_id(WindowHandle) override { return 0; }
  std::u16string class_name(WindowHandle) override { return {}; }
  std::u16string title(WindowHandle) override { return {}; }
  bool is_window(WindowHandle) override { return false; }
  bool is_visible(WindowHandle) override { return false; }
  bool is_minimized(WindowHandle) override { return false; }
  bool is_child(WindowHandle, WindowHandle) override { return false; }
  WindowHandle thread_focus(WindowHandle) override { return 0; }
  bool is_cloaked(WindowHandle) override { return false; }
  bool has_passive_style(WindowHandle) override { return false; }
  WindowHandle top_window() override { return 0; }
  WindowHandle window_below(WindowHandle) override { return 0; }

  bool set_foreground(WindowHandle) override { return false; }
  void force_foreground(WindowHandle) override {}
  void restore(WindowHandle) override {}
  void focus_control(WindowHandle, WindowHandle) override {}

  std::size_t send(std::span<const KeyRecord>) override { return 0; }
  bool is_down(InputKey) override { return false; }

  ProcessId current_process_id() override { return self_; }
  std::optional<std::string> image_path(ProcessId) override { return std::nullopt; }
  Elevation elevation(ProcessId) override { return Elevation::NotElevated; }

 private:
  ProcessId self_;
};

}  // namespace qm
