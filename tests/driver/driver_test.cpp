#include "driver/driver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "app/app.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/portable_sha256.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

struct DriverRun {
  std::vector<std::string> lines;
  int exit_code = -1;
};

DriverRun drive(App& app, const std::string& input) {
  std::istringstream in(input);
  DriverRun run;
  std::mutex mutex;
  run.exit_code = run_driver(
      in,
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        run.lines.push_back(line);
      },
      app, [&app] { app.wait_for_tasks(); });
  return run;
}

TEST(Driver, AnswersEachRequestLineByteForByte) {
  test::TempFolder folder;
  test::FakeEnv env;
  env.set("LOCALAPPDATA", folder.str());
  test::FakeClock clock;
  clock.set_wall_ms(42);
  test::PortableFiles files;
  test::PortableSha256 sha256;
  App app({.env = env, .clock = clock, .files = files, .sha256 = sha256});
  const auto run = drive(app,
                         "{\"id\":1,\"cmd\":\"press_log\",\"args\":{\"text\":\"hi\"}}\n"
                         "{\"id\":2,\"cmd\":\"press_log\",\"args\":{}}\n"
                         "{\"id\":3,\"cmd\":\"installed_piper_voices\"}\n"
                         "{\"id\":4,\"cmd\":\"mark_talk_released\",\"args\":{}}\n"
                         "not json\n");
  const std::vector<std::string> expected = {
      R"({"id":1,"ok":true,"value":null})",
      R"({"id":2,"ok":false,"error":"invalid args `text` for command `press_log`: command press_log missing required key text"})",
      R"({"id":3,"ok":false,"error":"Command installed_piper_voices not found"})",
      R"({"id":4,"ok":true,"value":null})",
      R"({"id":null,"ok":false,"error":"The request is not a JSON object with a command name."})",
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(test::read_bytes(folder.path() / "Quillomead" / "press-log.txt"), "42 hi\r\n");
  EXPECT_GE(app.focus_state().talk_release_time.load(), 1u);
}

TEST(Driver, RefusesDeeplyNestedRequestsLikeAnyOtherBadLine) {
  test::TempFolder folder;
  test::FakeEnv env;
  env.set("LOCALAPPDATA", folder.str());
  test::FakeClock clock;
  clock.set_wall_ms(42);
  test::PortableFiles files;
  test::PortableSha256 sha256;
  App app({.env = env, .clock = clock, .files = files, .sha256 = sha256});
  const auto deep = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  std::string input;
  for (const std::size_t depth : {10'000u, 100'000u}) {
    input += R"({"id":1,"cmd":"press_log","args":{"text":"deep","x":)" + deep(depth) + "}}\n";
    input += R"({"x":)" + deep(depth) +
             R"(,"y":0})"
             "\n";
  }
  input += R"({"id":2,"cmd":"press_log","args":{"text":"after"}})"
           "\n";
  const auto run = drive(app, input);
  const std::string refused =
      R"({"id":null,"ok":false,"error":"The request is not a JSON object with a command name."})";
  const std::vector<std::string> expected = {refused, refused, refused, refused,
                                             R"({"id":2,"ok":true,"value":null})"};
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(test::read_bytes(folder.path() / "Quillomead" / "press-log.txt"), "42 after\r\n");
}

// Hooks whose one command "end" asks the shell to end the program with the code it is given.
class EndingHooks final : public ShellHooks {
 public:
  void setup(Shell&) override {}
  bool invoke(Shell& app, CommandRequest request) override {
    if (request.name != "end") return false;
    app.exit(request.args.value("code", 0));
    request.responder->respond(Reply::value(nullptr));
    return true;
  }
  void window_event(Shell&, std::string_view, WindowEventKind) override {}
  void exit(Shell&) override { ++exits; }
  int exits = 0;
};

TEST(Driver, AnExitRequestIsReportedOnceAndEndsTheDriverWithItsCode) {
  EndingHooks hooks;
  std::istringstream in(R"({"id":1,"cmd":"end","args":{"code":3}})"
                        "\n"
                        R"({"id":2,"cmd":"end","args":{"code":4}})"
                        "\n");
  std::vector<std::string> lines;
  const int code = run_driver(
      in, [&lines](const std::string& line) { lines.push_back(line); }, hooks, [] {});
  const std::vector<std::string> expected = {R"({"shell":"exit","code":3})",
                                             R"({"id":1,"ok":true,"value":null})"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(hooks.exits, 1);
}

}  // namespace
}  // namespace qm
