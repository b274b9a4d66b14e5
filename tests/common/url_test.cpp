#include "common/url.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct Serialised {
  const char* input;
  const char* expected;
};

TEST(Url, SerialisesTheNormalForm) {
  const Serialised cases[] = {
      {"https://Updates.Example.COM/a/b", "https://updates.example.com/a/b"},
      {"HTTPS://updates.example.com", "https://updates.example.com/"},
      {"https://updates.example.com:443/x", "https://updates.example.com/x"},
      {"http://127.0.0.1:80/x", "http://127.0.0.1/x"},
      {"http://127.0.0.1:8080/feed.json", "http://127.0.0.1:8080/feed.json"},
      {"https://example.com:0443/", "https://example.com/"},
      {"  https://example.com/a\t\nb  ", "https://example.com/ab"},
      {"https:example.com/x", "https://example.com/x"},
      {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
      {"https:///example.com/", "https://example.com/"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/a/%2E%2e/c/.", "https://example.com/c/"},
      {"https://example.com/../../x", "https://example.com/x"},
      {"https://example.com/a b/\"q\"/{x}", "https://example.com/a%20b/%22q%22/%7Bx%7D"},
      {"https://example.com/Quillomead%20Setup.exe", "https://example.com/Quillomead%20Setup.exe"},
      {"https://example.com/\xc3\xa9", "https://example.com/%C3%A9"},
      {"https://example.com/p?a b'c#f g", "https://example.com/p?a%20b%27c#f%20g"},
      {"https://example.com?q", "https://example.com/?q"},
      {"https://example.com#", "https://example.com/#"},
      {"https://u:p@example.com/", "https://u:p@example.com/"},
      {"https://a@b:c@example.com/", "https://a%40b:c@example.com/"},
      {"https://@example.com/", "https://example.com/"},
      {"https://ex%41mple.com/", "https://example.com/"},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_EQ(url->serialise(), expected) << input;
    const auto again = parse_url(url->serialise());
    ASSERT_TRUE(again.ok()) << input;
    EXPECT_EQ(*again, *url) << input;
  }
}

TEST(Url, SplitsTheParts) {
  const auto url = parse_url("HTTP://User:Pa%20ss@Host.Example:8080/dir/File.EXE?x=1#top");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "Pa%20ss");
  EXPECT_EQ(url->host, "host.example");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->path, "/dir/File.EXE");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(url->last_path_segment(), "File.EXE");
  EXPECT_EQ(parse_url("https://h/download/")->last_path_segment(), "");
  EXPECT_EQ(parse_url("https://h")->last_path_segment(), "");
  EXPECT_EQ(parse_url("https://h/a%20b.exe?x/y")->last_path_segment(), "a%20b.exe");
}

// The host that an address test sees is the host a client reading the serialisation connects to.
TEST(Url, HostIsTheOneTheSerialisationNames) {
  const Serialised cases[] = {
      {"https://updates.example.com\\@evil.example/", "updates.example.com"},
      {"https://evil.example\\.updates.example.com/", "evil.example"},
      {"https://updates.example.com@evil.example/", "evil.example"},
      {"https://a@updates.example.com@evil.example/", "evil.example"},
      {"https://evil.example#@updates.example.com/", "evil.example"},
      {"https://evil.example?@updates.example.com/", "evil.example"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://127.0.0.1./", "127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[::FFFF:127.0.0.1]/", "[::ffff:7f00:1]"},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"http://[1:0:0:2:0:0:3:4]/", "[1::2:0:0:3:4]"},
  };
  for (const auto& [input, host] : cases) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_EQ(url->host, host) << input;
    const auto again = parse_url(url->serialise());
    ASSERT_TRUE(again.ok()) << input;
    EXPECT_EQ(again->host, host) << url->serialise();
  }
}

TEST(Url, RefusesWhatIsNotAWebAddress) {
  const char* const cases[] = {
      "",
      "example.com/x",
      "//example.com/",
      "ftp://example.com/",
      "file:///C:/x",
      "javascript:alert(1)",
      "https://",
      "https:///",
      "https://user@/x",
      "https://:443/",
      "https://example.com:65536/",
      "https://example.com:44a/",
      "https://example.com:1:2/",
      "https://exa mple.com/",
      "https://exa%20mple.com/",
      "https://exa%25mple.com/",
      "https://exa<mple.com/",
      "https://ex\xc3\xa4mple.com/",
      "http://256.0.0.1/",
      "http://1.2.3.4.5/",
      "http://0x100000000/",
      "http://1.0x1000000/",
      "http://99999999999999999999999/",
      "http://[::1/",
      "http://[1::2::3]/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[::1.2.3]/",
      "http://[::1.2.3.256]/",
      "http://[::01.2.3.4]/",
      "http://[12345::]/",
      "http://[1:]/",
  };
  for (const char* input : cases) EXPECT_FALSE(parse_url(input).ok()) << input;
}

}  // namespace
}  // namespace qm
