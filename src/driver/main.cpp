#include <iostream>
#include <mutex>

#include "driver/driver.h"
#include "lib/app.h"
#include "platform/process.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::mutex output;
  qm::App app(
      {qm::process_env(), qm::system_clock(), qm::system_process_launcher(), qm::program_folder()});
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
