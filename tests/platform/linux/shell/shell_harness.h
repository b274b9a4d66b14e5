// Runs the real GTK shell in the test process with a small page of the test's own and hooks
// that the test scripts; the page reports what it saw through the "report" command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_config/app_context.h"
#include "app_config/asset_table.h"
#include "platform/shell.h"

namespace qm::test {

// Page files held as text, served from an AssetTable.
class TestSite {
 public:
  // `files`: URL path -> text.
  explicit TestSite(std::map<std::string, std::string> files);
  // The files of `base` with `files` added or replacing theirs.
  TestSite(const AssetTable& base, std::map<std::string, std::string> files);
  const AssetTable& table() const { return *table_; }

 private:
  std::map<std::string, std::string> texts_;
  std::unique_ptr<AssetTable> table_;
};

// index.html loading the module "/probe.js" (plus `head` markup).
std::string probe_index(const std::string& head = "");
// The page side of the channel: invoke(cmd,args), shell(op,args), report(args), waitForEvent(name),
// strip(reply) (the reply without "t" and "id"), `events`, and `strays` (replies to no request);
// `body` follows it, as module code.
std::string probe_script(const std::string& body);

class ScriptedHooks final : public ShellHooks {
 public:
  using Command = std::function<void(Shell& app, CommandRequest& request)>;

  // Commands by name; "report" is built in (its args are kept; `"done":true` ends the run).
  std::map<std::string, Command> commands;
  std::function<void(Shell& app)> on_setup;
  // Called on each report, after it has been kept.
  std::function<void(Shell& app, const Json& report)> on_report;
  // Called on each window event, after it has been recorded.
  std::function<void(Shell& app, std::string_view label, WindowEventKind kind)> on_window_event;

  void setup(Shell& app) override;
  bool invoke(Shell& app, CommandRequest request) override;
  void window_event(Shell& app, std::string_view label, WindowEventKind kind) override;
  void exit(Shell& app) override;

  // Starts `body` on a thread of its own (joined when the hooks go).
  void in_thread(std::function<void()> body);

  std::vector<Json> reports() const;
  std::vector<std::string> invoked_from() const;  // the window label of every invoke
  std::vector<std::string> destroyed_windows() const;
  int exit_calls() const;
  bool exit_ran_on_main_thread() const { return exit_on_main_; }
  Shell* shell() const { return shell_; }

  ~ScriptedHooks() override;

 private:
  mutable std::mutex mutex_;
  std::vector<Json> reports_;
  std::vector<std::string> invoked_from_;
  std::vector<std::string> destroyed_;
  std::vector<std::thread> threads_;
  int exit_calls_ = 0;
  bool exit_on_main_ = false;
  std::thread::id main_thread_;
  Shell* shell_ = nullptr;
};

// The talk bar's definition with another label.
WindowDefinition test_window(const std::string& label);

// Builds the shell over `site` with `windows`, runs it, and returns its exit code. A run that
// takes longer than a generous limit is ended with code 124.
int run_shell(const TestSite& site, ScriptedHooks& hooks,
              std::vector<WindowDefinition> windows = {test_window("main")});

}  // namespace qm::test
