// quillomead-driver with the chat apps' accessibility tree loaded from a fixture file, for tests
// of the whole native side:  quillomead-fixture-driver FIXTURE.json
#include <iostream>
#include <mutex>

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/system_desktop.h"
#include "support/fake_accessibility.h"

// Loads the fixture, puts it in place of the chat parts of the system platform, and answers
// commands from standard input on standard output until the input is done. A wrong argument count
// or an unloadable fixture ends with code 2 before the app is built.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quillomead-fixture-driver FIXTURE.json\n";
    return 2;
  }
  auto loaded = qm::test::FakeAccessibility::load(argv[1], qm::system_clock());
  if (!loaded) {
    std::cerr << "quillomead-fixture-driver: " << loaded.error().message << '\n';
    return 2;
  }
  auto& chat = *loaded.value();
  std::ios::sync_with_stdio(false);
  std::mutex output;
  const auto desktop = qm::open_system_desktop();
  qm::AppPlatform platform = qm::system_app_platform(*desktop);
  // One fake fills all four chat slots, and must do so before the app takes the platform.
  platform.chat = {&chat, &chat, &chat, &chat};
  qm::App app(platform);
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        // The lock keeps each line whole if answers come from several threads; the flush lets a
        // waiting reader see it at once.
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
