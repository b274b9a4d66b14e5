/*
 * Checks the parts of the updater that need no network: reading a feed document, choosing its
 * address, the HTTP settings for fetching it, and ordering versions. Most tests walk a table of
 * inputs and print the failing input, so a new rule usually means a new row. The feed comes as an
 * object with named fields or as an array with the same fields by position, and both must yield
 * the same Feed.
 */
#include "updater/feed.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"

namespace qm::updater {
namespace {

TEST(ReadFeed, ReadsObjectsAndArrays) {
  const auto full = read_feed(
      R"({"version":"1.5.0","url":"https://h/x.exe","size":1024,"sha256":"AB","notes":"n\u00e9",)"
      R"("silent_args":" /S ","extra":{"deep":[1,{"a":null}]}})"
      "\r\n\n\t ");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, (Feed{"1.5.0", "https://h/x.exe", 1024, "AB", "n\xc3\xa9", " /S "}));

  // An empty version is accepted; it is a missing one that is refused below. Fields left out keep
  // the defaults of Feed.
  EXPECT_EQ(*read_feed(R"({"version":""})"), Feed{});
  // The largest value of 64 unsigned bits must survive exactly, without a detour through a double.
  // One more is among the refused documents.
  EXPECT_EQ(*read_feed(R"({"size":18446744073709551615,"version":"2"})"),
            (Feed{.version = "2", .size = 18446744073709551615ULL}));
  // An array may stop early: the order is version, url, size, sha256, notes, silent_args, and what
  // is absent stays at its default.
  EXPECT_EQ(*read_feed(R"(["1.6"])"), Feed{.version = "1.6"});
  EXPECT_EQ(*read_feed(R"(["1.6","u",7,"d","n","a"])"), (Feed{"1.6", "u", 7, "d", "n", "a"}));
  // Keys are case-sensitive, so "Version" is an unknown key and not a duplicate of "version".
  EXPECT_EQ(read_feed(R"({"Version":"9","version":"1"})")->version, "1");
}

TEST(ReadFeed, RefusesInvalidDocuments) {
  // Known keys may appear once and may not be null. A size must be written as a plain non-negative
  // integer, so 1.0 and 1e3 are refused although their values are whole. An array needs at least
  // the version and has at most six elements. A byte order mark or a second value after the first
  // also spoils the document.
  const char* const cases[] = {
      "",
      "not json",
      R"("1.5.0")",
      R"({"url":"u"})",
      R"({"version":"1","version":"1"})",
      R"({"version":"1","notes":"a","notes":"b"})",
      R"({"version":null})",
      R"({"version":1.5})",
      R"({"version":"1","notes":null})",
      R"({"version":"1","size":1.5})",
      R"({"version":"1","size":1.0})",
      R"({"version":"1","size":1e3})",
      R"({"version":"1","size":-1})",
      R"({"version":"1","size":"1024"})",
      R"({"version":"1","size":null})",
      R"({"version":"1","size":18446744073709551616})",
      R"({"version":"1"} {"version":"2"})",
      R"({"version":"1"} x)",
      "\xEF\xBB\xBF{\"version\":\"1\"}",
      "[]",
      R"(["1","u",1,"d","n","a","extra"])",
      R"([1])",
      R"(["1","u","big"])",
      R"(["1",null])",
  };
  for (const char* document : cases) EXPECT_FALSE(read_feed(document).ok()) << document;
  // Nesting beyond the reader's depth limit is refused before it is parsed.
  const std::string deep =
      R"({"version":"1","x":)" + std::string(300, '[') + std::string(300, ']') + "}";
  // The brackets balance and "x" is an unknown key, so the depth of 300 is the only ground for
  // refusal.
  EXPECT_FALSE(read_feed(deep).ok());
}

TEST(FeedAddress, DevelopmentSwitchAndOverride) {
  const std::string fallback =
      "https://" + std::string(kUpdateServerHost) + "/downloads/quillomead/latest.json";
  // The override counts only when the switch is exactly "1", without spaces or leading zeros, and
  // the address is neither empty nor invalid UTF-8, as the byte FF makes it. An accepted address
  // is used as it stands, spaces included.
  struct Case {
    std::optional<std::string> dev;
    std::optional<std::string> feed;
    std::string expected;
  } const cases[] = {
      {std::nullopt, "http://127.0.0.1:9/f.json", fallback},
      {"1", "http://127.0.0.1:8123/dir/feed.json", "http://127.0.0.1:8123/dir/feed.json"},
      {"1", " http://x/f ", " http://x/f "},
      {"1", "", fallback},
      {"1", std::nullopt, fallback},
      {"true", "http://x/f", fallback},
      {"01", "http://x/f", fallback},
      {" 1", "http://x/f", fallback},
      {"1 ", "http://x/f", fallback},
      {"1", "http://x/\xff", fallback},
  };
  for (const auto& c : cases) {
    // A new environment for each row keeps variables from carrying over. An empty optional leaves
    // the variable unset, which differs from setting it to "".
    test::FakeEnv env;
    if (c.dev) env.set("VMG_UPDATE_DEV", *c.dev);
    if (c.feed) env.set("QUILLOMEAD_UPDATE_FEED", *c.feed);
    EXPECT_EQ(update_feed_url(env), c.expected) << c.dev.value_or("-") << c.feed.value_or("-");
  }
}

TEST(FeedAddress, ClientSettings) {
  // The one argument becomes both the total limit and the connect limit.
  const auto feed = update_http_settings(std::chrono::seconds(8));
  EXPECT_EQ(feed.user_agent, "Quillomead/1.4.0 (Windows)");
  EXPECT_EQ(feed.total_limit, std::chrono::seconds(8));
  EXPECT_EQ(feed.connect_limit, std::chrono::seconds(8));
  EXPECT_TRUE(feed.use_system_proxy);
  EXPECT_TRUE(feed.follow_redirects);
  EXPECT_EQ(update_http_settings(std::chrono::seconds(600)).total_limit, std::chrono::seconds(600));
}

TEST(Versions, OrderAgainstCurrent) {
  using std::strong_ordering;
  // Numbers are compared part by part, with missing parts as zero, so 1.4 equals 1.4.0 and 1.10.0
  // is above 1.9.9. Only when they tie does a suffix matter: 1.4.0-beta is below 1.4.0, yet
  // 1.4.1-beta is above it, and two suffixes are not compared with each other. Leading v letters
  // and Unicode white space around the text are ignored.
  struct Case {
    const char* a;
    const char* b;
    strong_ordering order;
  } const cases[] = {
      {"1.5.0", "1.4.0", strong_ordering::greater},
      {"1.4.0", "1.4.0", strong_ordering::equal},
      {"1.4", "1.4.0", strong_ordering::equal},
      {"1.4.0.1", "1.4.0", strong_ordering::greater},
      {"1.10.0", "1.9.9", strong_ordering::greater},
      {"1.04.0", "1.4.0", strong_ordering::equal},
      {"v1.4.1", "1.4.0", strong_ordering::greater},
      {"V1.4.1", "1.4.0", strong_ordering::greater},
      {"vV1.4.1", "1.4.0", strong_ordering::greater},
      {" 1.5.0\n", "1.4.0", strong_ordering::greater},
      {"\u00a01.5.0\u2028", "1.4.0", strong_ordering::greater},
      {"1.4.0-beta", "1.4.0", strong_ordering::less},
      {"1.4.1-beta", "1.4.0", strong_ordering::greater},
      {"1.4.0-beta", "1.4.0-rc", strong_ordering::equal},
      {"1..5", "1.4.0", strong_ordering::less},
      {"1.4.", "1.4.0", strong_ordering::equal},
      {"abc", "1.4.0", strong_ordering::less},
      {"2", "1.4.0", strong_ordering::greater},
      {"1,5", "1.4.0", strong_ordering::less},
      {"18446744073709551616", "1.4.0", strong_ordering::less},
      {"18446744073709551615", "1.4.0", strong_ordering::greater},
      {"1.4.0", "1.5.0", strong_ordering::less},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " " << c.b;
  // An empty part counts as zero, which is why "1..5" reads as 1.0.5 and ranks below 1.4.0 in the
  // table.
  EXPECT_EQ(parse_version("1..5"), (ParsedVersion{{1, 0, 5}, false}));
  EXPECT_EQ(parse_version(""), (ParsedVersion{{0}, false}));
  EXPECT_EQ(parse_version("abc"), (ParsedVersion{{0}, true}));
  EXPECT_EQ(parse_version(".4."), (ParsedVersion{{0, 4, 0}, false}));
}

}  // namespace
}  // namespace qm::updater
