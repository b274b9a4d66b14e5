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

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/linux/net/http_client_curl.h"
#include "platform/system_desktop.h"
#include "support/platform_with_http.h"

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

  const auto desktop = qm::open_system_desktop();
  qm::AppPlatform platform =
      qm::test::platform_with_http(qm::system_app_platform(*desktop), capped);
  if (system_folder) {
    platform.system_folder = [folder = *system_folder] { return std::optional(folder); };
  }
  qm::App app(platform);
  return qm::run_driver_on_standard_streams(app, [&app] { app.wait_for_tasks(); });
}
