// The updater's client against the loopback server over HTTPS, with an authority made for the
// test: trusted only when the client is handed that authority, refused with the system's store.
#include <gtest/gtest.h>

#include "platform/linux/net/http_client_curl.h"
#include "support/loopback_http_server.h"
#include "support/test_authority.h"
#include "updater/feed.h"

namespace qm::updater {
namespace {

using namespace std::chrono_literals;

// The server signs with the authority held beside it, so each test gets its own pair and an empty
// request log. A failed assertion in SetUp keeps the test body from running at all.
class FeedOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(authority.ok());
    ASSERT_NE(server.port(), 0);
    server.answer("GET", "/latest.json", {{"body", R"({"version":"1.5.0"})"}});
  }
  test::TestAuthority authority;
  // Must stay below the authority: members are built in order of declaration, and this initialiser
  // uses it.
  test::LoopbackHttpServer server{authority};
};

TEST_F(FeedOverHttps, IsReadWithTheTestsAuthorityByAddressAndByName) {
  const auto trusting = curl_http_client_maker_trusting(authority.authority_file());
  // An address and a name are matched against different kinds of entry in a certificate, so both
  // are tried.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto client = update_http_client(*trusting, 8s);
    ASSERT_TRUE(client.ok());
    const auto url = "https://" + host + ":" + std::to_string(server.port()) + "/latest.json";
    const auto response = (*client)->send({.url = url});
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"version":"1.5.0"})");
  }
  // One request for each host of the loop. It is an ASSERT because the next line indexes the list.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0]["headers"]["user-agent"], "Quillomead/1.4.0 (Windows)");
}

TEST_F(FeedOverHttps, IsRefusedByTheSystemsTrustStoreBeforeAnyRequest) {
  auto client = update_http_client(system_http_client_maker(), 8s);
  ASSERT_TRUE(client.ok());
  EXPECT_FALSE((*client)->send({.url = server.base_url() + "/latest.json"}).ok());
  // The handshake fails before any HTTP is sent, so the server has nothing to record.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedOverHttps, PlainHttpToTheTlsPortGetsNoAnswer) {
  const auto trusting = curl_http_client_maker_trusting(authority.authority_file());
  auto client = update_http_client(*trusting, 8s);
  ASSERT_TRUE(client.ok());
  const auto response = (*client)->send(
      {.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json"});
  // Passes on a transport error as well as on a reply with another status; only a 200 fails.
  EXPECT_FALSE(response.ok() && response->status == 200);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qm::updater
