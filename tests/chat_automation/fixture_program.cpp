// The Linux program with the chat apps' accessibility tree loaded from a fixture file, for the
// whole-program tests:  quillomead-fixture FIXTURE.json
// The fixture's clock moves on one second at the start of each chat command's read, so a change
// at "afterMs": 2000 is first seen by the second read, whatever the time between the page's polls.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "app/app.h"
#include "app/startup.h"
#include "app/system_platform.h"
#include "app_config/asset_table.h"
#include "platform/env.h"
#include "platform/linux/shell/shell_gtk.h"
#include "platform/system_desktop.h"
#include "support/fake_accessibility.h"

namespace {

// Time that passes only when told: a second per read, and what the fixture sleeps.
class ReadClock final : public qm::Clock {
 public:
  Monotonic now() const override {
    return Monotonic(std::chrono::milliseconds(elapsed_ms_.load()));
  }
  Wall wall_now() const override { return qm::system_clock().wall_now(); }
  void sleep_for(std::chrono::milliseconds duration) override { elapsed_ms_ += duration.count(); }
  void next_read() { elapsed_ms_ += 1000; }

 private:
  std::atomic<long long> elapsed_ms_{0};
};

// The fixture's accessibility, each client start moving its clock on.
class ReadCountingAccessibility final : public qm::Accessibility {
 public:
  ReadCountingAccessibility(qm::Accessibility& inner, ReadClock& clock)
      : inner_(inner), clock_(clock) {}
  qm::Result<std::unique_ptr<qm::AccessibilityClient>> start_client() override {
    clock_.next_read();
    return inner_.start_client();
  }

 private:
  qm::Accessibility& inner_;
  ReadClock& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quillomead-fixture FIXTURE.json\n";
    return 2;
  }
  ReadClock clock;
  auto loaded = qm::test::FakeAccessibility::load(argv[1], clock);
  if (!loaded) {
    std::cerr << "quillomead-fixture: " << loaded.error().message << '\n';
    return 2;
  }
  auto& chat = *loaded.value();
  ReadCountingAccessibility accessibility(chat, clock);
  const auto desktop = qm::open_system_desktop();
  qm::AppPlatform platform = qm::system_app_platform(*desktop);
  platform.chat = {&accessibility, &chat, &chat, &chat};
  qm::App app(platform);
  const auto shell_options = qm::gtk::gtk_shell_options(qm::process_env());
  const int code = qm::run_program(
      [&shell_options](qm::AppContext context) {
        return qm::gtk::build_gtk_shell(std::move(context), shell_options);
      },
      app, qm::embedded_assets(), qm::StartupOptions{});
  std::fflush(nullptr);
  std::_Exit(code);
}
