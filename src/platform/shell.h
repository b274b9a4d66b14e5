// The desktop shell as the native side sees it: windows by label, events to the page, and the
// hooks through which the shell hands the program its page requests and window events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/desktop.h"

namespace qm {

// The colours of the window's own parts (title bar, frame): the system's choice, or dark.
enum class WindowTheme { System, Dark };

struct WindowDefinition {
  std::string label;
  std::string page = "index.html";
  std::string title;
  double width = 800;  // inner size, logical pixels
  double height = 600;
  std::optional<std::pair<double, double>> position;  // logical pixels; none: the system places it
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool resizable = true;
  bool shadow = true;
  bool visible = true;
  bool focused = true;
  std::optional<std::string> background_color;  // "#rrggbb", of the window and of its page view
  bool minimizable = true;                      // a minimize button
  bool maximizable = true;                      // a maximize button, where the window is resizable
  WindowTheme theme = WindowTheme::System;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::string name;
  Rect bounds;     // physical pixels
  Rect work_area;  // physical pixels
  double scale_factor = 1.0;
};

// One answer to a page request: a JSON value, raw bytes, or one error sentence.
struct Reply {
  struct Bytes {
    std::vector<std::uint8_t> data;
  };
  std::variant<Json, Bytes, Error> body;

  static Reply value(Json v) { return Reply{std::move(v)}; }
  static Reply bytes(std::vector<std::uint8_t> data) { return Reply{Bytes{std::move(data)}}; }
  static Reply error(std::string sentence) { return Reply{Error{std::move(sentence)}}; }
  bool ok() const { return !std::holds_alternative<Error>(body); }
};

// Takes exactly one answer, from any thread; later answers are ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(Reply reply) = 0;
};

struct CommandRequest {
  std::string name;
  Json args = Json::object();
  std::shared_ptr<Responder> responder;
  std::string window_label;
};

// The application handle: every method may be called from any thread; the backend carries the
// call to the thread that owns the windows and waits for its result.
class Shell {
 public:
  virtual ~Shell() = default;

  // Sends an event to every window.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Sends an event to the window `label`; fails when there is no such window.
  virtual Status emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  virtual bool has_window(std::string_view label) = 0;
  virtual Status create_window(const WindowDefinition& definition) = 0;
  virtual Status close_window(std::string_view label) = 0;
  virtual Status set_always_on_top(std::string_view label, bool on) = 0;
  // The native handle of the window (HWND on Windows, the X11 window id on Linux).
  virtual Result<WindowHandle> native_window_handle(std::string_view label) = 0;
  // Outer position and size in physical pixels.
  virtual std::optional<Rect> outer_rect(std::string_view label) = 0;
  virtual std::optional<double> scale_factor(std::string_view label) = 0;
  virtual std::vector<Monitor> monitors() = 0;

  // Ends the run loop; the exit hook runs once before the process ends with `code`.
  virtual void exit(int code) = 0;
};

enum class WindowEventKind { Destroyed, Other };

// What the program gives the shell when it builds it.
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // Once, on the main thread, after the windows of the configuration exist.
  virtual void setup(Shell& app) = 0;
  // Every page command, on the main thread. False: the name is not a command (the shell answers).
  virtual bool invoke(Shell& app, CommandRequest request) = 0;
  virtual void window_event(Shell& app, std::string_view label, WindowEventKind kind) = 0;
  // Once, on the main thread, when the run loop ends.
  virtual void exit(Shell& app) = 0;
};

// A built shell, ready to run: run() opens the configured windows, runs the hooks and the loop,
// and answers the process's exit code, or why the shell could not start.
class ShellApplication {
 public:
  virtual ~ShellApplication() = default;
  virtual Result<int> run(ShellHooks& hooks) = 0;
};

// The text the shell answers for a name that no command handles.
inline std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// The shell's text for an operation on a window that does not exist.
inline std::string missing_window_text(std::string_view label) {
  return "There is no window labelled \"" + std::string(label) + "\".";
}

}  // namespace qm
