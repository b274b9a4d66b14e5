// The command driver's shell: no window exists at start; windows that commands create or close
// are recorded and reported as lines, and events are written as lines.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/shell.h"

namespace qm {

class HeadlessShell final : public Shell {
 public:
  using LineWriter = std::function<void(const Json& line)>;
  explicit HeadlessShell(LineWriter write) : write_(std::move(write)) {}

  void emit(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool has_window(std::string_view label) override;
  Status create_window(const WindowDefinition& definition) override;
  Status close_window(std::string_view label) override;
  Status set_always_on_top(std::string_view label, bool on) override;
  Result<WindowHandle> native_window_handle(std::string_view label) override;
  std::optional<Rect> outer_rect(std::string_view label) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::vector<Monitor> monitors() override;
  void exit(int code) override;

  std::optional<int> exit_requested() const;

 private:
  LineWriter write_;
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> windows_;
  std::optional<int> exit_code_;
};

}  // namespace qm
