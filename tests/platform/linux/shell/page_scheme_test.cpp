/*
 * Checks the text rules between the shell and its page: which addresses count as the program's
 * own, and how the scripts injected into a page quote their contents. The address tests compare
 * whole strings against a prefix rule, with near misses of the origin among them. The script tests
 * compare generated JavaScript character by character, since a wrongly escaped quote would end the
 * literal early. No window or web view is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/shell/bridge_script.h"
#include "platform/linux/shell/page_scheme.h"

namespace qm::gtk {
namespace {

TEST(PageScheme, OnlyPagesOfTheEmbeddedOriginAreOurs) {
  // The slash after the host is part of the match: without it "localhost.example" and "localhostx"
  // would pass as well. Scheme case counts too, and a blob address that merely contains the origin
  // is refused.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"quillomead://localhost/index.html", true},
      {"quillomead://localhost/", true},
      {"quillomead://localhost/assets/main.js?x=1", true},
      {"quillomead://localhost", false},
      {"quillomead://localhost.example/index.html", false},
      {"quillomead://localhostx/index.html", false},
      {"quillomead://other/index.html", false},
      {"QUILLOMEAD://localhost/index.html", false},
      {"blob:quillomead://localhost/1234", false},
      {"http://localhost/index.html", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, ours] : cases) EXPECT_EQ(is_page_uri(uri), ours) << uri;
}

TEST(PageScheme, PageUrlsLiveUnderTheOrigin) {
  EXPECT_EQ(page_url("index.html"), "quillomead://localhost/index.html");
  EXPECT_TRUE(is_page_uri(page_url("index.html")));
}

TEST(BridgeScript, CarriesTheLabelAsAStringLiteral) {
  // The label holds a double quote, which would end the literal if it were not escaped.
  const std::string script = bridge_script("up\"date</script>");
  EXPECT_NE(script.find(R"("up\"date</script>")"), std::string::npos) << script;
  EXPECT_NE(script.find("window.webkit.messageHandlers[\"quillomead\"]"), std::string::npos);
}

TEST(BridgeScript, DeliveryPassesTheMessageAsOneString) {
  // Printable ASCII, every byte answer among it, in single quotes: a JSON text's double quotes
  // stay as they are, apostrophes and backslashes are escaped. Any other text as a JSON string.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"t":"event","event":"x","payload":"a\"b"})",
       R"(window.__QUILLOMEAD__.receive('{"t":"event","event":"x","payload":"a\\"b"}');)"},
      {R"({"t":"reply","id":7,"ok":true,"bytes":"UklGRg+/="})",
       R"(window.__QUILLOMEAD__.receive('{"t":"reply","id":7,"ok":true,"bytes":"UklGRg+/="}');)"},
      {R"('it''s' \\ \')", R"(window.__QUILLOMEAD__.receive('\'it\'\'s\' \\\\ \\\'');)"},
      {"", "window.__QUILLOMEAD__.receive('');"},
      {"it's\n", R"(window.__QUILLOMEAD__.receive("it's\n");)"},
      {"h\xc3\xa9 'x' \"y\"", "window.__QUILLOMEAD__.receive(\"h\xc3\xa9 'x' \\\"y\\\"\");"},
      {"del \x7f", "window.__QUILLOMEAD__.receive(\"del \x7f\");"},
      {"cut \xff", "window.__QUILLOMEAD__.receive(\"cut \xef\xbf\xbd\");"},
  };
  for (const auto& [text, script] : cases) EXPECT_EQ(delivery_script(text), script) << text;
  // One apostrophe between two long runs must gain one backslash, with the 200000 characters
  // around it unchanged.
  const std::string large = std::string(100000, 'A') + "'" + std::string(100000, '/');
  EXPECT_EQ(delivery_script(large), "window.__QUILLOMEAD__.receive('" + std::string(100000, 'A') +
                                        "\\'" + std::string(100000, '/') + "');");
}

}  // namespace
}  // namespace qm::gtk
