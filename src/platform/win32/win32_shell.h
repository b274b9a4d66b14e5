// The desktop shell on Windows: transparent, undecorated top-level windows that host the page in
// a WebView2 view, the page channel, the clipboard and system-wide shortcuts.
#pragma once

#include <memory>

#include "app_config/app_context.h"
#include "common/result.h"
#include "lib/startup.h"
#include "platform/shell.h"

namespace qm::win32 {

class Win32Shell : public Shell {
 public:
  // Creates the configured windows, calls the setup hook and runs the window loop until the last
  // window closes or exit() is called; then runs the exit hook. Answers the exit code.
  virtual int run(ShellHooks& hooks) = 0;
};

// Builds the shell on the calling thread, which becomes the thread of its windows. Fails when
// WebView2Loader.dll is not beside the program or the WebView2 runtime cannot be started.
Result<std::shared_ptr<Win32Shell>> build_win32_shell(AppContext context);

// Runs `shell` for run_program; the caller may keep the shell alive past the run, so that late
// answers of command tasks find it closed instead of gone.
std::unique_ptr<ShellApplication> shell_runner(std::shared_ptr<Win32Shell> shell);

}  // namespace qm::win32
