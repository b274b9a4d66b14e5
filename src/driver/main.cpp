#include <iostream>
#include <mutex>

#include "driver/driver.h"
#include "lib/app.h"
#include "lib/system_platform.h"
#include "platform/system_desktop.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::mutex output;
  // The desktop first: it is the program's first use of the display.
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
