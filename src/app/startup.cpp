/*
 * Takes the program from its instance guard to an exit code. Each stage must succeed before the
 * next begins: a copy told to give way leaves before anything is built, and the context goes to
 * the shell factory only once the start-up thread has filled it. Failures after the guard become a
 * line on stderr and exit code 101.
 */
#include "app/startup.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/named_objects.h"
#include "platform/threads.h"

namespace qm {
namespace {

void write_fatal(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int report_start_failure(const Error& reason) {
  write_fatal("error while building the voice companion: " + reason.message);
  return kExitStartFailed;
}

int run_program(const ShellFactory& build_shell, ShellHooks& hooks, const AssetTable& assets,
                StartupOptions options) {
  const auto guard = acquire_single_instance(options.guard_name, options.guard_wait);
  if (guard == InstanceGuardOutcome::GiveWay) return kExitGaveWay;

  std::optional<AppContext> context;
  std::string context_failure;
  // The lambda writes this function's locals by reference and they are read right below, so the
  // thread must have finished when this call returns.
  const Status started = run_on_thread_with_stack(kStartupThreadStack, [&] {
    name_current_thread("quillomead-startup");
    try {
      context = build_app_context(assets);
    } catch (const std::exception& e) {
      // The text is carried out of the thread here; the context stays empty, which is how the
      // check below learns that building failed.
      context_failure = e.what();
    }
  });
  if (!started.ok()) {
    write_fatal("error while starting the voice companion: " + started.error().message);
    return kExitStartFailed;
  }
  if (!context) {
    write_fatal("error while building the voice companion's configuration: " + context_failure);
    return kExitStartFailed;
  }

  auto shell = build_shell(std::move(*context));
  if (!shell.ok()) return report_start_failure(shell.error());
  const auto code = shell.value()->run(hooks);
  return code.ok() ? *code : report_start_failure(code.error());
}

}  // namespace qm
