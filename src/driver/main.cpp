#include <iostream>
#include <mutex>

#include "driver/driver.h"
#include "lib/app.h"
#include "platform/topmost_window.h"
#include "platform/system_desktop.h"
#include "platform/process.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::mutex output;
  // The desktop first: it is the program's first use of the display.
  const auto desktop = qm::open_system_desktop();
  qm::App app({.env = qm::process_env(),
               .clock = qm::system_clock(),
               .topmost_windows = &qm::system_topmost_windows(),
               .start_topmost_thread = qm::start_topmost_thread,
               .desktop = desktop->services(),
               .launcher = qm::system_process_launcher(),
               .resource_folder = qm::program_folder()});
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
