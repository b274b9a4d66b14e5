// The part of a desktop shell that does not depend on the platform: the windows by label, the page
// channel's requests and answers, the start loop and the orderly end of the run. A backend adds
// only what is its own: the hop to its main thread, its run loop, and its windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/grants.h"
#include "common/clock.h"
#include "common/result.h"
#include "page_host/hotkey_registry.h"
#include "page_host/page_restarts.h"
#include "page_host/shell_ops.h"
#include "platform/shell.h"

namespace qm {

// One window of a backend as the core sees it; lives on the main thread.
class HostWindow : public ShellOpTarget {
 public:
  virtual const std::string& label() const = 0;
  // Counts the pages loaded into the window: an answer to an earlier page is not delivered.
  virtual std::uint64_t page_generation() const = 0;
  // Hands one host message (docs/CHANNEL.md) to the page.
  virtual void deliver(std::string_view message) = 0;
  // Closes the window, at once or soon; the backend reports its end with window_destroyed.
  virtual void close() = 0;
  // Loads the window's page anew, as when the window opened (a new page generation).
  virtual void reload_page() = 0;
  virtual Result<WindowHandle> native_handle() = 0;
};

// What a window tells the core; called by the backend on the main thread.
class ShellEvents {
 public:
  virtual ~ShellEvents() = default;
  // A message from the window's page; the backend has checked that the page is ours.
  virtual void page_message(HostWindow& window, std::string_view text) = 0;
  virtual void window_moved(HostWindow& window, PixelPoint outer_position) = 0;
  // The window is gone; the object stays usable (its operations fail) until the core drops it.
  virtual void window_destroyed(HostWindow& window) = 0;
  // The process that ran the window's page ended (`cause` for the log). With `can_reload` the
  // window can load its page again; without, its view is gone for good.
  virtual void page_process_ended(HostWindow& window, std::string_view cause, bool can_reload) = 0;
  // A system-wide hotkey of the window `window_id` was pressed or let go.
  virtual void hotkey_event(std::uint64_t window_id, std::string_view hotkey, bool pressed) = 0;
};

// The platform's share of a shell.
class ShellBackend {
 public:
  virtual ~ShellBackend() = default;

  virtual bool on_main_thread() const = 0;
  // Runs `task` on the main thread later, in posting order. False, task dropped, once closed.
  virtual bool post(std::function<void()> task) = 0;
  // The run is over: drops what is queued, refuses later tasks and lets go of what the backend
  // holds for the whole desktop. Main thread; may come twice.
  virtual void end_run() = 0;
  // The pages' system-wide hotkeys. The core lets go of a window's when its page or the window
  // ends, and of all of them when the run ends. Main thread.
  virtual HotkeyRegistry& hotkeys() = 0;

  // Creates the window `id` and starts loading its page; answers once the window is ready or has
  // failed (a backend may run its own messages meanwhile). Main thread.
  virtual Result<std::unique_ptr<HostWindow>> open_window(std::uint64_t id,
                                                          const WindowDefinition& definition) = 0;
  virtual std::vector<Monitor> monitors() = 0;

  // Runs the main loop until quit_loop(). Main thread.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;

  virtual void log(std::string_view text) = 0;
};

// The text of a call that arrives after the run has ended.
inline constexpr std::string_view kShellClosingText = "The program is closing.";

// The "shortcut" event for the page.
std::string hotkey_event_message(std::string_view hotkey, bool pressed);

class ShellCore final : public Shell,
                        public ShellEvents,
                        public std::enable_shared_from_this<ShellCore> {
 public:
  using BackendFactory = std::function<std::unique_ptr<ShellBackend>(ShellEvents& events)>;

  // Builds the core and its backend on the calling thread, the main thread. `clock` counts the
  // page reloads in a row.
  static std::shared_ptr<ShellCore> create(CommandGrants grants,
                                           std::vector<WindowDefinition> windows,
                                           const BackendFactory& make_backend,
                                           const Clock& clock = system_clock());
  ShellCore(CommandGrants grants, std::vector<WindowDefinition> windows, const Clock& clock);
  ~ShellCore() override;
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  // Opens the configured windows, runs the setup hook and the main loop until the last window
  // has gone or exit() was called, then the exit hook. Answers the exit code, or why the run
  // failed: a window of the configuration could not be opened (then neither setup nor exit
  // runs), or a page's process ended too often in a row (PageRestarts; after the exit hook).
  // Main thread.
  Result<int> run(ShellHooks& hooks);

  // Shell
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

  // ShellEvents
  void page_message(HostWindow& window, std::string_view text) override;
  void window_moved(HostWindow& window, PixelPoint outer_position) override;
  void window_destroyed(HostWindow& window) override;
  void page_process_ended(HostWindow& window, std::string_view cause, bool can_reload) override;
  void hotkey_event(std::uint64_t window_id, std::string_view hotkey, bool pressed) override;

  // Hands an answer to the page that asked, if it is still there. Any thread.
  void deliver_reply(std::uint64_t window_id, std::uint64_t generation, std::string text);

 private:
  // Runs `task` on the main thread: now when called there, else later (dropped once closed).
  void on_main_later(std::function<void()> task);
  // Runs `body` on the main thread and waits for it.
  template <class T>
  Result<T> on_main(std::function<Result<T>()> body);
  // Runs `body` on the window `label` on the main thread and waits for it.
  template <class T>
  Result<T> on_window(std::string_view label, std::function<Result<T>(HostWindow&)> body);

  Status open_window(const WindowDefinition& definition);
  // The open window labelled `label` or numbered `id`, or null. Main thread.
  HostWindow* find(std::string_view label) const;
  HostWindow* find(std::uint64_t id) const;
  void quit(int code);
  // Ends the backend's run and lets go of every hotkey.
  void end_backend_run();
  void tear_down();
  std::shared_ptr<Responder> responder_for(const HostWindow& window, std::uint64_t id);
  std::uint64_t id_of(const HostWindow& window) const;

  const CommandGrants grants_;
  const std::vector<WindowDefinition> configured_;
  const Clock& clock_;
  std::unique_ptr<ShellBackend> backend_;

  // Main thread only.
  std::map<std::uint64_t, std::unique_ptr<HostWindow>> windows_;
  std::vector<std::unique_ptr<HostWindow>> destroyed_;  // dropped from the loop
  std::map<std::uint64_t, PageRestarts> restarts_;      // by window id
  std::optional<Error> failure_;                        // why the run ends, when it fails
  std::uint64_t next_window_id_ = 1;
  ShellHooks* hooks_ = nullptr;
  bool running_ = false;
  bool quitting_ = false;
  bool ended_ = false;
  int exit_code_ = 0;

  // The labels of the open windows and of those being opened, for callers on any thread.
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
};

// run_program's handle on a core: runs it, then keeps it until the process ends. The shell
// outlives the application: command tasks still answering after the run loop has ended hold it,
// and find it closed instead of gone.
std::unique_ptr<ShellApplication> shell_application(std::shared_ptr<ShellCore> core);

}  // namespace qm
