/*
 * Plays the part of a window system by keeping a set of window labels and reporting changes as
 * JSON lines. The labels and the exit code are shared between threads under one mutex. It is
 * released before a line is written, so the writer can take its own lock without the two ever
 * being nested. Queries about geometry and monitors get empty answers, as no real window exists.
 */
#include "driver/headless_shell.h"

namespace qm {

void HeadlessShell::emit(std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["event"] = event;
  line["payload"] = payload;
  write_(line);
}

Status HeadlessShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (!has_window(label)) return fail(missing_window_text(label));
  Json line = Json::object();
  line["event"] = event;
  line["payload"] = payload;
  line["window"] = label;
  write_(line);
  return {};
}

bool HeadlessShell::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

Status HeadlessShell::create_window(const WindowDefinition& definition) {
  {
    std::lock_guard lock(mutex_);
    // insert tests and adds in one step, so of two threads creating the same label only one
    // succeeds.
    if (!windows_.insert(definition.label).second) {
      return fail("A window labelled \"" + definition.label + "\" already exists.");
    }
  }
  write_(Json{{"shell", "create"}, {"label", definition.label}});
  return {};
}

Status HeadlessShell::close_window(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return fail(missing_window_text(label));
    windows_.erase(found);
  }
  write_(Json{{"shell", "close"}, {"label", label}});
  return {};
}

// The flag is ignored; only an unknown label makes this fail.
Status HeadlessShell::set_always_on_top(std::string_view label, bool) {
  if (!has_window(label)) return fail(missing_window_text(label));
  return {};
}

// Fails even for a recorded label, since a label here has no native window behind it.
Result<WindowHandle> HeadlessShell::native_window_handle(std::string_view label) {
  return fail(missing_window_text(label));
}

std::optional<Rect> HeadlessShell::outer_rect(std::string_view) {
  return std::nullopt;
}
std::optional<double> HeadlessShell::scale_factor(std::string_view) {
  return std::nullopt;
}
std::vector<Monitor> HeadlessShell::monitors() {
  return {};
}

void HeadlessShell::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code wins: exit(1) followed by exit(2) writes one line and leaves 1.
    if (exit_code_) return;
    exit_code_ = code;
  }
  write_(Json{{"shell", "exit"}, {"code", code}});
}

std::optional<int> HeadlessShell::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace qm
