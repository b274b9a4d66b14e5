#include <iostream>

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/system_desktop.h"

int main() {
  std::ios::sync_with_stdio(false);
  // Standard output is written only under the driver's output lock: reading a request must not
  // flush it on the way, as a tied standard input would.
  std::cin.tie(nullptr);
  // The desktop first: it is the program's first use of the display.
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  return qm::run_driver(
      std::cin,
      [](const std::string& line) {
        const std::string whole = line + '\n';
        std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
        std::cout.flush();
      },
      app, [&app] { app.wait_for_tasks(); });
}
