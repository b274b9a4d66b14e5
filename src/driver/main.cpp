#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/system_desktop.h"

int main() {
  // The desktop first: it is the program's first use of the display.
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  return qm::run_driver_on_standard_streams(app, [&app] { app.wait_for_tasks(); });
}
