// pause_voice_reader and resume_voice_reader through the driver against the scripted loopback
// server playing the voice reader. An answer that must count is sent at once to
// quillomead-limit-driver, whose requests have a limit that no loaded machine comes near; the
// link's own limit is met through quillomead-driver only by answers that come too late whatever
// the load (a server that waits far longer, or never answers). An answer that never comes within
// a case's limit is a closed connection.
#include <gtest/gtest.h>

#include <chrono>

#if !defined(_WIN32)
#include <sys/stat.h>

#include "support/child_process.h"
#include "support/driver_replies.h"
#endif

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/loopback_http_server.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// The limit of each request: far beyond any wait for an answer sent at once, or the link's own.
enum class Limit { ample, own };

LaunchOptions driver_launch(Limit limit) {
  if (limit == Limit::own) return {.program = QM_DRIVER};
  return {.program = QM_LIMIT_DRIVER, .arguments = {"--request-limit-ms", "60000"}};
}

class VoiceReaderDriverTest : public ::testing::Test {
 protected:
  // One request to a new driver whose voice reader has this test's data folder and a port offset
  // that points at `port`: "value <json>", "error <sentence>", or what went wrong.
  std::string call(const std::string& command, int port, Limit limit = Limit::ample) {
    set_env("FL_DATA", folder.str());
    set_env("FL_PORT_OFFSET", std::to_string(port - 12446));
    set_env("LOCALAPPDATA", (folder.path() / "app").string());
#if !defined(_WIN32)
    ::unsetenv("DISPLAY");
#endif
    auto launched = system_process_launcher().launch(driver_launch(limit));
    if (!launched) return "no driver: " + launched.error().message;
    const auto driver = std::move(launched).value();
    auto output = driver->take_output();
    LineReader reader(*output, 8192);
    (void)driver->write_line(R"({"id":1,"cmd":")" + command + R"(","args":{}})");
    const auto line = reader.next();
    (void)driver->terminate();
    (void)driver->wait();
    if (!line.ok() || !line->has_value()) return "no answer";
    const auto answer = parse_json(**line);
    if (!answer) return "not JSON: " + **line;
    if (answer->value("ok", false)) return "value " + dump_json((*answer)["value"]);
    return "error " + answer->value("error", std::string());
  }
  std::string call(const std::string& command, Limit limit = Limit::ample) {
    return call(command, server.port(), limit);
  }

  void write_key(const std::string& text) {
    test::write_bytes(folder.path() / "deck" / "ptt.key", text);
  }
  // The method and path of each request logged, once `count` are there (a request that the driver
  // gave up on may still be on its way into the log).
  std::vector<std::string> paths(std::size_t count = 0) const {
    (void)test::eventually([&] { return server.requests().size() >= count; });
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
      seen.push_back(request["method"].get<std::string>() + " " +
                     request["path"].get<std::string>());
    }
    return seen;
  }

  test::TempFolder folder;
  test::LoopbackHttpServer server;
};

TEST_F(VoiceReaderDriverTest, PauseAnswersAsTheReaderDoes) {
  write_key(" \tk e+y&/\u00E9\r\n");
  const json paused_true = {{"status", 200}, {"body", R"({"paused":true})"}};
  const json busy_true = {{"status", 200}, {"body", R"({"busy":true})"}};
  struct Case {
    std::string name;
    json pause, busy, stop;
    std::string answer;
    std::vector<std::string> sent;
    Limit limit = Limit::ample;
  };
  const std::string pause = "POST /ra/pause", busy = "GET /ra/busy", stop = "POST /ra/stop";
  const json absent = nullptr;
  const Case cases[] = {
      {"paused", paused_true, absent, absent, "value true", {pause}},
      {"paused with 202",
       {{"status", 202}, {"body", R"({"paused":true})"}},
       absent,
       absent,
       "value true",
       {pause}},
      {"paused false",
       {{"status", 200}, {"body", R"({"paused":false})"}},
       absent,
       absent,
       "value false",
       {pause}},
      {"paused a text",
       {{"status", 200}, {"body", R"({"paused":"true"})"}},
       absent,
       absent,
       "value false",
       {pause}},
      {"empty body", {{"status", 200}}, absent, absent, "value false", {pause}},
      {"not JSON", {{"status", 200}, {"body", "paused"}}, absent, absent, "value false", {pause}},
      {"body too slow",
       {{"status", 200}, {"body", R"({"paused":true})"}, {"split_at", 3}, {"split_delay_ms", 3000}},
       absent,
       absent,
       "value false",
       {pause},
       Limit::own},
      {"pause too slow",
       {{"delay_ms", 1500}, {"status", 200}, {"body", R"({"paused":true})"}},
       absent,
       absent,
       "value false",
       {pause},
       Limit::own},
      {"busy and stopped",
       {{"status", 409}},
       busy_true,
       {{"status", 200}},
       "value false",
       {pause, busy, stop}},
      {"busy answered 500",
       {{"status", 409}},
       {{"status", 500}, {"body", R"({"busy":true})"}},
       {{"status", 500}},
       "value false",
       {pause, busy, stop}},
      {"not busy",
       {{"status", 409}},
       {{"status", 200}, {"body", R"({"busy":false})"}},
       absent,
       "value false",
       {pause, busy}},
      {"busy not JSON",
       {{"status", 503}},
       {{"status", 200}, {"body", "yes"}},
       absent,
       "value false",
       {pause, busy}},
      {"busy unanswered",
       {{"status", 409}},
       {{"close", true}},
       absent,
       "value false",
       {pause, busy}},
      {"stop unanswered",
       {{"status", 409}},
       busy_true,
       {{"close", true}},
       "error Ferrin's Loft didn't answer the stop.",
       {pause, busy, stop}},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    json routes = json::array();
    if (!c.pause.is_null())
      routes.push_back({{"method", "POST"}, {"path", "/ra/pause"}, {"response", c.pause}});
    if (!c.busy.is_null())
      routes.push_back({{"method", "GET"}, {"path", "/ra/busy"}, {"response", c.busy}});
    if (!c.stop.is_null())
      routes.push_back({{"method", "POST"}, {"path", "/ra/stop"}, {"response", c.stop}});
    server.set_routes(routes);
    EXPECT_EQ(call("pause_voice_reader", c.limit), c.answer) << c.name;
    const auto sent = paths(seen + c.sent.size());
    ASSERT_GE(sent.size(), seen) << c.name;
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(seen), sent.end()), c.sent)
        << c.name;
    seen = sent.size();
  }
  // Every request carried the key, trimmed and form-encoded, and nothing else in its query.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request["query"], "k=k+e%2By%26%2F%C3%A9");
    EXPECT_EQ(request["body"], "");
  }
}

TEST_F(VoiceReaderDriverTest, ResumeAnswersNullOnAnyStatus) {
  write_key("key");
  for (const int status : {200, 204, 404, 500}) {
    server.set_routes(json::array(
        {{{"method", "POST"}, {"path", "/ra/resume"}, {"response", {{"status", status}}}}}));
    EXPECT_EQ(call("resume_voice_reader"), "value null") << status;
  }
  server.set_routes(
      json::array({{{"method", "POST"}, {"path", "/ra/resume"}, {"response", {{"hang", true}}}}}));
  EXPECT_EQ(call("resume_voice_reader", Limit::own),
            "error Ferrin's Loft didn't answer the resume.");
  server.set_routes(
      json::array({{{"method", "POST"}, {"path", "/ra/resume"}, {"response", {{"close", true}}}}}));
  EXPECT_EQ(call("resume_voice_reader"), "error Ferrin's Loft didn't answer the resume.");
  EXPECT_EQ(paths(6), std::vector<std::string>(6, "POST /ra/resume"));
}

TEST_F(VoiceReaderDriverTest, NothingListeningOrNoKey) {
  const int closed = test::closed_loopback_port();
  write_key("key");
  EXPECT_EQ(call("pause_voice_reader", closed), "value false");
  EXPECT_EQ(call("resume_voice_reader", closed), "error Ferrin's Loft didn't answer the resume.");

  server.answer("POST", "/ra/pause", {{"status", 200}, {"body", R"({"paused":true})"}});
  for (const std::string blank : {"", " \r\n\t"}) {
    write_key(blank);
    EXPECT_EQ(call("pause_voice_reader"), "value false");
    EXPECT_EQ(call("resume_voice_reader"), "value null");
  }
  std::filesystem::remove(folder.path() / "deck" / "ptt.key");
  EXPECT_EQ(call("pause_voice_reader"), "value false");
  EXPECT_TRUE(server.requests().empty());

  // A new key file takes effect on the next command.
  write_key("fresh");
  EXPECT_EQ(call("pause_voice_reader"), "value true");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0]["query"], "k=fresh");
}

#if !defined(_WIN32)
// A FIFO where the key file should be is no key: the commands answer at once, as without a key,
// and send nothing, instead of holding a worker for a writer that never comes.
TEST_F(VoiceReaderDriverTest, AFifoAsTheKeyFileIsNoKey) {
  std::filesystem::create_directories(folder.path() / "deck");
  ASSERT_EQ(::mkfifo((folder.path() / "deck" / "ptt.key").c_str(), 0600), 0);
  test::ChildProcess driver(
      {QM_DRIVER}, {.environment = {{"FL_DATA", folder.str()},
                                    {"FL_PORT_OFFSET", std::to_string(server.port() - 12446)},
                                    {"LOCALAPPDATA", (folder.path() / "app").string()},
                                    {"DISPLAY", std::nullopt}}});
  EXPECT_EQ(test::driver_reply(driver, 1, R"({"id":1,"cmd":"pause_voice_reader","args":{}})"),
            R"({"id":1,"ok":true,"value":false})");
  EXPECT_EQ(test::driver_reply(driver, 2, R"({"id":2,"cmd":"resume_voice_reader","args":{}})"),
            R"({"id":2,"ok":true,"value":null})");
  EXPECT_TRUE(server.requests().empty());
}
#endif

}  // namespace
}  // namespace qm
