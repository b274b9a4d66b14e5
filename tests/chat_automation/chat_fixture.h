// A chat-app desktop loaded from a fixture, the system the commands run on over it, a debug log in
// a folder of the test's own, and virtual time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chat_automation/chat_context.h"
#include "support/fake_accessibility.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::test {

class ChatTest : public ::testing::Test {
 protected:
  ChatTest() { env.set("TMPDIR", temp.str()); }

  void load(const std::string& fixture) {
    use(FakeAccessibility::load(chat_fixture(fixture), clock));
  }
  void load_json(const Json& fixture) { use(FakeAccessibility::from_json(fixture, clock)); }
  void load_text(std::string_view fixture) { use(FakeAccessibility::parse(fixture, clock)); }

  chat::ChatSystem& system() { return *system_; }
  FakeAccessibility& desk() { return *desk_; }

  // The debug log's lines so far.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_bytes(temp.path() / "vessimoran-companion-debug.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  long long ms_since(Clock::Monotonic from) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - from).count();
  }

  FakeClock clock;
  FakeEnv env;
  PortableFiles files;
  TempFolder temp;
  WindowHandle typing_target = 0;

 private:
  void use(Result<std::unique_ptr<FakeAccessibility>> loaded) {
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    desk_ = std::move(loaded).value();
    system_ = std::make_unique<chat::ChatSystem>(chat::ChatSystem{
        *desk_, *desk_, *desk_, *desk_, clock, env, files, [this] { return typing_target; }});
  }

  std::unique_ptr<FakeAccessibility> desk_;
  std::unique_ptr<chat::ChatSystem> system_;
};

}  // namespace qm::test
