// quillomead-driver whose HTTP requests all have the whole-exchange limit of the test's choosing:
//   quillomead-limit-driver --request-limit-ms N
// A test that expects an answer sent at once to count as an answer gives a limit that no loaded
// machine comes near; the limits the commands set themselves are tested with quillomead-driver.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/system_platform.h"
#include "driver/driver.h"
#include "platform/system_desktop.h"
#include "support/platform_with_http.h"

namespace {

// Every client of `inner`, with `limit` in place of the whole-exchange limit it was asked for.
class LimitedHttpClientMaker final : public qm::HttpClientMaker {
 public:
  LimitedHttpClientMaker(qm::HttpClientMaker& inner, std::chrono::milliseconds limit)
      : inner_(inner), limit_(limit) {}
  qm::Result<std::unique_ptr<qm::HttpClient>> make(
      const qm::HttpClientSettings& settings) override {
    auto limited = settings;
    limited.total_limit = limit_;
    return inner_.make(limited);
  }

 private:
  qm::HttpClientMaker& inner_;
  std::chrono::milliseconds limit_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--request-limit-ms") {
    std::cerr << "usage: quillomead-limit-driver --request-limit-ms N\n";
    return 2;
  }
  const std::chrono::milliseconds limit(std::stoll(argv[2]));

  const auto desktop = qm::open_system_desktop();
  const qm::AppPlatform system = qm::system_app_platform(*desktop);
  LimitedHttpClientMaker limited(*system.http, limit);
  qm::App app(qm::test::platform_with_http(system, limited));
  return qm::run_driver_on_standard_streams(app, [&app] { app.wait_for_tasks(); });
}
