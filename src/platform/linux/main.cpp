// The Linux program: the talk bar in a GTK window, its page in WebKitGTK.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app.h"
#include "app/startup.h"
#include "app/system_platform.h"
#include "app_config/asset_table.h"
#include "platform/env.h"
#include "platform/linux/shell/shell_gtk.h"
#include "platform/system_desktop.h"

int main() {
  // The desktop first: it is the program's first use of the display.
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  qm::StartupOptions options;
#ifdef QM_GUARD_WAIT_MS
  options.guard_wait = std::chrono::milliseconds(QM_GUARD_WAIT_MS);
#endif
  const auto shell_options = qm::gtk::gtk_shell_options(qm::process_env());
  const int code = qm::run_program(
      [&shell_options](qm::AppContext context) {
        return qm::gtk::build_gtk_shell(std::move(context), shell_options);
      },
      app, qm::embedded_assets(), options);
  // The run loop has ended and the exit steps have run: the process ends now, with its code,
  // without waiting for command tasks that may still be under way.
  std::fflush(nullptr);
  std::_Exit(code);
}
