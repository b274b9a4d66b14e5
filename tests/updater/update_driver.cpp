// quillomead-driver with what the updater's tests set in place of the system's:
//   quillomead-update-driver [--authority CA.pem] [--total-limit-ms N] [--system-folder DIR]
// --authority: HTTPS certificates are checked against the authorities of this PEM file instead of
//   the system's trust store (a test's own server).
// --total-limit-ms: no request may take longer than this, whatever limit the updater sets (a
//   trickling download fails in a test's time).
// --system-folder: where Windows PowerShell (or its stand-in) is looked for.
#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/linux/http_client_curl.h"
#include "platform/system_desktop.h"

namespace {

// Every client of `inner`, its whole-exchange limit cut to `cap`.
class CappedHttpClientMaker final : public qm::HttpClientMaker {
 public:
  CappedHttpClientMaker(qm::HttpClientMaker& inner, std::chrono::milliseconds cap)
      : inner_(inner), cap_(cap) {}
  qm::Result<std::unique_ptr<qm::HttpClient>> make(
      const qm::HttpClientSettings& settings) override {
    auto capped = settings;
    capped.total_limit = std::min(settings.total_limit, cap_);
    return inner_.make(capped);
  }

 private:
  qm::HttpClientMaker& inner_;
  std::chrono::milliseconds cap_;
};

int usage() {
  std::cerr << "usage: quillomead-update-driver [--authority CA.pem] [--total-limit-ms N] "
               "[--system-folder DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> authority;
  std::optional<std::chrono::milliseconds> total_limit;
  std::optional<std::filesystem::path> system_folder;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (option == "--authority") {
      authority = value;
    } else if (option == "--total-limit-ms") {
      total_limit = std::chrono::milliseconds(std::stoll(value));
    } else if (option == "--system-folder") {
      system_folder = value;
    } else {
      return usage();
    }
  }

  std::unique_ptr<qm::HttpClientMaker> trusting;
  if (authority) trusting = qm::curl_http_client_maker_trusting(*authority);
  CappedHttpClientMaker capped(trusting ? *trusting : qm::system_http_client_maker(),
                               total_limit.value_or(std::chrono::milliseconds::max()));

  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::mutex output;
  const auto desktop = qm::open_system_desktop();
  qm::AppPlatform platform = qm::system_app_platform(*desktop);
  qm::App app({.env = platform.env,
               .clock = platform.clock,
               .topmost_windows = platform.topmost_windows,
               .topmost_events = platform.topmost_events,
               .desktop = platform.desktop,
               .threads = platform.threads,
               .launcher = platform.launcher,
               .http = capped,
               .resource_folder = platform.resource_folder,
               .process_id = platform.process_id,
               .chat = platform.chat,
               .executable_path = platform.executable_path,
               .system_folder = system_folder ? std::function([folder = *system_folder] {
                 return std::optional(folder);
               })
                                              : platform.system_folder,
               .files = platform.files,
               .sha256 = platform.sha256});
  return qm::run_driver(
      std::cin,
      [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << '\n' << std::flush;
      },
      app, [&app] { app.wait_for_tasks(); });
}
