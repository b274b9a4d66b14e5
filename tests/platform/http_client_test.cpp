// The system's HTTP client (libcurl on Linux, WinHTTP on Windows) against the scripted loopback
// server.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>

#include "platform/http_client.h"
#include "support/loopback_http_server.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A failed make is recorded as a test failure and gives null. It is an EXPECT because an ASSERT
// returns without a value, which a function with a result cannot do.
std::unique_ptr<HttpClient> make_client(HttpClientSettings settings) {
  auto client = system_http_client_maker().make(settings);
  EXPECT_TRUE(client.ok());
  return client ? std::move(client).value() : nullptr;
}

// The default of five seconds is far above the 50 ms pause of the split body, so a test that is
// not about the limit does not run into it.
std::unique_ptr<HttpClient> make_client(std::chrono::milliseconds total = 5000ms) {
  return make_client(HttpClientSettings{.total_limit = total});
}

// `end` starts as an error, so a record that no transfer has filled cannot pass for a finished
// one.
struct Streamed {
  Result<HttpBodyEnd> end = fail("not run");
  std::vector<std::string> events;  // "status N" then the chunks' bytes, in order
  std::string body;
};

// Runs one transfer and records what the two sinks were given. A sink that returns false asks for
// the transfer to stop; with the defaults neither does so, as no body reaches SIZE_MAX bytes.
Streamed stream(HttpClient& client, const HttpRequest& request, bool stop_at_status = false,
                std::size_t stop_after_bytes = SIZE_MAX) {
  Streamed out;
  out.end = client.stream(
      request,
      [&](int status) {
        out.events.push_back("status " + std::to_string(status));
        return !stop_at_status;
      },
      [&](std::span<const std::uint8_t> chunk) {
        // Chunks that follow one another share one "body" entry, because how a body is cut into
        // chunks is not fixed. A status told twice or after the body would still show up as an
        // entry of its own.
        if (out.events.empty() || out.events.back().starts_with("status")) {
          out.events.push_back("body");
        }
        out.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        // The size is compared after the whole chunk was added, so a limit of 1 stops at the first
        // chunk with bytes in it and keeps all of that chunk.
        return out.body.size() < stop_after_bytes;
      });
  return out;
}

TEST(HttpClient, AnswersTheStatusAndBodyOfEachRequest) {
  test::LoopbackHttpServer server;
  server.answer("GET", "/text", {{"status", 200}, {"body", "hello"}});
  server.answer("POST", "/busy", {{"status", 409}, {"body", "{\"busy\":true}"}});
  server.answer("POST", "/empty", {{"status", 500}});
  server.answer("GET", "/none", {{"status", 204}});
  const auto client = make_client();
  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  };
  // The script for "/text" also answers when a query follows the path, and a target without a
  // script gives 404. Statuses such as 409 and 500 are answers, not errors of the client, and an
  // empty body is present as "".
  const Case cases[] = {
      {"GET", "/text?k=a%2Bb", "", 200, "hello"}, {"POST", "/busy", "", 409, "{\"busy\":true}"},
      {"POST", "/empty", "x=1", 500, ""},         {"GET", "/none", "", 204, ""},
      {"GET", "/unknown", "", 404, ""},
  };
  for (const auto& c : cases) {
    // One client sends all the cases, so a method or body left over from one request would show in
    // the next, as with the GET that follows the POST of "x=1".
    const auto response = client->send({c.method, server.base_url() + c.target, c.body});
    ASSERT_TRUE(response.ok()) << c.target << ": " << response.error().message;
    EXPECT_EQ(response->status, c.status) << c.target;
    EXPECT_EQ(response->body, c.answer) << c.target;
  }
  const auto requests = server.requests();
  // The requests were sent one after another, so the i-th one recorded belongs to the i-th case.
  // The sizes must agree before the loop uses one index for both.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["method"], cases[i].method);
    EXPECT_EQ(requests[i]["target"], cases[i].target);
    EXPECT_EQ(requests[i]["body"], cases[i].body);
  }
  // The query arrives as it was written: "%2B" is neither decoded to "+" nor escaped a second
  // time.
  EXPECT_EQ(requests[0]["query"], "k=a%2Bb");
}

TEST(HttpClient, SendsItsUserAgentOnlyWhenItHasOne) {
  test::LoopbackHttpServer server;
  server.answer("GET", "/", {{"status", 200}});
  ASSERT_TRUE(make_client({.total_limit = 5000ms, .user_agent = "Quillomead/1.4.0 (Windows)"})
                  ->send({"GET", server.base_url() + "/"})
                  .ok());
  // Without a user agent in the settings the header must be absent altogether, not empty or filled
  // with a default of the HTTP library.
  ASSERT_TRUE(make_client()->send({"GET", server.base_url() + "/"}).ok());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["headers"].value("user-agent", ""), "Quillomead/1.4.0 (Windows)");
  EXPECT_FALSE(requests[1]["headers"].contains("user-agent"));
}

TEST(HttpClient, StreamsTheStatusFirstThenTheWholeBody) {
  test::LoopbackHttpServer server;
  const std::string piece = "0123456789abcdef";
  // 16 bytes repeated 65536 times make 1 MiB, too much for one read, so the body has to be put
  // together from several chunks. The size and the last piece are checked below.
  server.answer("GET", "/large", {{"status", 200}, {"body", piece}, {"body_repeat", 65536}});
  server.answer(
      "GET", "/split",
      {{"status", 201}, {"body", "first second"}, {"split_at", 6}, {"split_delay_ms", 50}});
  const auto client = make_client();

  const auto large = stream(*client, {"GET", server.base_url() + "/large"});
  ASSERT_TRUE(large.end.ok());
  EXPECT_EQ(*large.end, HttpBodyEnd::complete);
  EXPECT_EQ(large.events, (std::vector<std::string>{"status 200", "body"}));
  ASSERT_EQ(large.body.size(), piece.size() * 65536);
  EXPECT_EQ(large.body.substr(large.body.size() - piece.size()), piece);

  const auto split = stream(*client, {"GET", server.base_url() + "/split"});
  ASSERT_TRUE(split.end.ok());
  EXPECT_EQ(*split.end, HttpBodyEnd::complete);
  EXPECT_EQ(split.body, "first second");

  // An empty body still tells its status.
  const auto empty = stream(*client, {"GET", server.base_url() + "/missing"});
  ASSERT_TRUE(empty.end.ok());
  EXPECT_EQ(*empty.end, HttpBodyEnd::complete);
  EXPECT_EQ(empty.events, std::vector<std::string>{"status 404"});
}

TEST(HttpClient, EitherSinkCanStopTheTransfer) {
  test::LoopbackHttpServer server;
  server.answer("GET", "/large",
                {{"status", 200}, {"body", "0123456789"}, {"body_repeat", 100000}});
  const auto client = make_client();

  // Stopping at the status leaves no "body" entry, and a stop that was asked for is a successful
  // result with its own value, not an error.
  const auto at_status = stream(*client, {"GET", server.base_url() + "/large"}, true);
  ASSERT_TRUE(at_status.end.ok());
  EXPECT_EQ(*at_status.end, HttpBodyEnd::stopped);
  EXPECT_EQ(at_status.events, std::vector<std::string>{"status 200"});

  const auto in_body = stream(*client, {"GET", server.base_url() + "/large"}, false, 1);
  ASSERT_TRUE(in_body.end.ok());
  EXPECT_EQ(*in_body.end, HttpBodyEnd::stopped);
  // The full body is 10 × 100000 = 1000000 bytes, so anything less shows that the transfer ended
  // early.
  EXPECT_LT(in_body.body.size(), 1000000u);
}

TEST(HttpClient, TheTimeLimitCoversTheWholeExchange) {
  test::LoopbackHttpServer server;
  server.answer("GET", "/silent", {{"hang", true}});
  server.answer("GET", "/late", {{"delay_ms", 3000}, {"status", 200}});
  // The status and first bytes come at once; the rest trickles for far longer than the limit.
  server.answer("GET", "/trickle",
                {{"status", 200}, {"body", std::string(100, 'x')}, {"trickle_ms", 50}});
  server.answer(
      "GET", "/stalled",
      {{"status", 200}, {"body", "half and half"}, {"split_at", 4}, {"split_delay_ms", 3000}});
  // The limit of 400 ms lies well under the 3000 ms delays. The upper bound of 2000 ms lies
  // between the two, so a client that waited for the late bytes would fail; the lower bound of 350
  // ms leaves some slack for timers.
  const auto client = make_client(400ms);

  // Here the time runs out before any status has come, so there is nothing to answer and the
  // result is an error.
  for (const std::string path : {"/silent", "/late"}) {
    const auto start = Clock::now();
    const auto response = client->send({"GET", server.base_url() + path});
    const auto took = Clock::now() - start;
    EXPECT_FALSE(response.ok()) << path;
    EXPECT_GE(took, 350ms) << path;
    EXPECT_LT(took, 2000ms) << path;
  }
  // Here the status came in time, so the response is kept without a body. The trickle sends
  // something every 50 ms, so a limit on idle time alone would not end it.
  for (const std::string path : {"/trickle", "/stalled"}) {
    const auto start = Clock::now();
    const auto response = client->send({"GET", server.base_url() + path});
    const auto took = Clock::now() - start;
    ASSERT_TRUE(response.ok()) << path;
    EXPECT_EQ(response->status, 200) << path;
    EXPECT_FALSE(response->body.has_value()) << path;
    EXPECT_LT(took, 2000ms) << path;

    const auto streamed = stream(*client, {"GET", server.base_url() + path});
    ASSERT_TRUE(streamed.end.ok()) << path;
    EXPECT_EQ(*streamed.end, HttpBodyEnd::failed) << path;
    EXPECT_EQ(streamed.events.front(), "status 200") << path;
  }
}

TEST(HttpClient, ATruncatedBodyIsNoBody) {
  test::LoopbackHttpServer server;
  // Nine bytes are sent where the header promises 1000. The missing body is told as nullopt, which
  // keeps it apart from a body that is really empty.
  server.answer("GET", "/cut", {{"status", 200}, {"body", "only part"}, {"content_length", 1000}});
  const auto response = make_client()->send({"GET", server.base_url() + "/cut"});
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body.has_value());
}

TEST(HttpClient, ARefusedConnectionIsAnErrorThatLeavesTheQueryOut) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/ra/pause?k=secret";
  const auto response = make_client()->send({"POST", url});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message.find("secret"), std::string::npos) << response.error().message;
  // When no connection was made, `end` itself is an error and neither sink is called.
  // HttpBodyEnd::failed is for a transfer that breaks off after its status.
  const auto streamed = stream(*make_client(), {"GET", url});
  EXPECT_FALSE(streamed.end.ok());
  EXPECT_TRUE(streamed.events.empty());
}

TEST(HttpClient, FollowsARedirectOnlyWhenAsked) {
  test::LoopbackHttpServer server;
  server.answer("GET", "/from",
                {{"status", 302}, {"headers", {{"Location", server.base_url() + "/to"}}}});
  server.answer("GET", "/to", {{"status", 200}, {"body", "arrived"}});

  const auto kept = make_client()->send({"GET", server.base_url() + "/from"});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);

  const auto followed = make_client({.total_limit = 5000ms, .follow_redirects = true})
                            ->send({"GET", server.base_url() + "/from"});
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "arrived");
  // The server's list keeps growing: one request from the first client, then "/from" and "/to"
  // from the second.
  EXPECT_EQ(server.requests().size(), 3u);
}

#if !defined(_WIN32)
// Sets the proxy variables for one test and puts them back afterwards.
class ProxyVariables {
 public:
  explicit ProxyVariables(const std::string& proxy) {
    for (const char* name : kNames) {
      // Only variables that were set are saved, an empty value included; the others have to be
      // absent again afterwards.
      if (const char* value = ::getenv(name)) saved_.emplace_back(name, value);
      ::setenv(name, proxy.c_str(), 1);
    }
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
  }
  ~ProxyVariables() {
    // Everything is unset first, so a variable that did not exist before is not left behind with
    // the test's proxy.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // There is no HTTP_PROXY here because libcurl reads that name in lower case only.
  static constexpr const char* kNames[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                           "all_proxy"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(HttpClient, WithoutProxiesTheProxyVariablesAreIgnored) {
  test::LoopbackHttpServer server;
  test::LoopbackHttpServer proxy;
  server.answer("GET", "/direct", {{"status", 200}, {"body", "direct"}});
  const ProxyVariables variables(proxy.base_url());

  const auto direct = make_client()->send({"GET", server.base_url() + "/direct"});
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct->body, "direct");
  EXPECT_TRUE(proxy.requests().empty());

  // The same variables do reach a client that uses the system's proxy.
  const auto proxied = make_client({.total_limit = 5000ms, .use_system_proxy = true})
                           ->send({"GET", server.base_url() + "/direct"});
  ASSERT_TRUE(proxied.ok());
  // The proxy has no script for this request, so its 404 shows that the request ended there and
  // not at the server, which would have answered 200. The target is the full URL, as HTTP asks of
  // requests to a proxy.
  EXPECT_EQ(proxied->status, 404);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0]["target"], server.base_url() + "/direct");
}
#endif

}  // namespace
}  // namespace qm
