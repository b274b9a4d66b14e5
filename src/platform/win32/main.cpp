// quillomead.exe: the voice companion (a windowed program without a console).
#include <memory>

#include "app/app.h"
#include "app/startup.h"
#include "app/system_platform.h"
#include "app_config/asset_table.h"
#include "platform/system_desktop.h"
#include "platform/win32/shell/shell_win32.h"

int main() {
  // Declared first so that it outlives the app: command tasks still answering after the window
  // loop has ended find the shell closed instead of gone.
  std::shared_ptr<qm::ShellCore> shell;
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  const qm::ShellFactory build_shell =
      [&shell](qm::AppContext context) -> qm::Result<std::unique_ptr<qm::ShellApplication>> {
    auto built = qm::win32::build_win32_shell(std::move(context));
    if (!built.ok()) return built.error();
    shell = built.value();
    return qm::win32::shell_runner(shell);
  };
  return qm::run_program(build_shell, app, qm::embedded_assets());
}
