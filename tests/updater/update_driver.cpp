// quillomead-driver with the update server's answers read from a file instead of the network,
// for tests of the updater's commands through the whole native side:
//   quillomead-update-driver ANSWERS.json SYSTEM_FOLDER
// ANSWERS.json maps each address to {"status": N, "chunks": ["...", ...]}; SYSTEM_FOLDER is where
// Windows PowerShell (or its stand-in) is looked for.
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/system_desktop.h"
#include "support/fake_http_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillomead-update-driver ANSWERS.json SYSTEM_FOLDER\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const auto answers = qm::parse_json(text.str());
  if (!answers || !answers->is_object()) {
    std::cerr << "quillomead-update-driver: the answers are not a JSON object\n";
    return 2;
  }
  qm::test::FakeHttpClientMaker http;
  for (const auto& [url, answer] : answers->items()) {
    http.answer(url, {.status = answer.value("status", 200),
                      .chunks = answer.value("chunks", std::vector<std::string>{})});
  }
  const std::filesystem::path system_folder = argv[2];

  std::ios::sync_with_stdio(false);
  std::mutex output;
  const auto desktop = qm::open_system_desktop();
  const qm::AppPlatform system = qm::system_app_platform(*desktop);
  qm::App app({.env = system.env,
               .clock = system.clock,
               .topmost_windows = system.topmost_windows,
               .start_topmost_thread = system.start_topmost_thread,
               .desktop = system.desktop,
               .threads = system.threads,
               .launcher = system.launcher,
               .http = http,
               .resource_folder = system.resource_folder,
               .process_id = system.process_id,
               .chat = system.chat,
               .executable_path = system.executable_path,
               .system_folder = [system_folder] { return std::optional(system_folder); }});
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
